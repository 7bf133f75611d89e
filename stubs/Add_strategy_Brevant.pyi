# Type stubs of the Add_strategy_Brevant module. Importing it adds the Brevant entry to the host's page
# index.html (beside the module, or in sys._MEIPASS when the host runs packaged).
import os
from typing import Final

code1: Final[str]
base_path: Final[str]
file_path_html: Final[str]

def add_code_after_line(file_path: str | os.PathLike[str], code_to_add: str, target_line: str) -> None:
    """Inserts `code_to_add` after the first line of the file that contains `target_line`. Reports on
    standard output instead of raising: the target not found, or "An error occurred: ..."."""
