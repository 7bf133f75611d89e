"""Plain-Python transcription of the Brevant simulation, the yardstick the extension module is measured by."""
