# Where the host modules (Tablehand, Live_Graph) come from in tests: the stand-in host
# of virtual_host/, which imports cheaply and opens nothing until asked.
import os
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
VIRTUAL_HOST = ROOT / "virtual_host"


def host_path() -> Path:
    return VIRTUAL_HOST


def module_origin(name: str) -> Path:
    """The built extension module file, as the test interpreter finds it."""
    import importlib.util

    spec = importlib.util.find_spec(name)
    if spec is None or spec.origin is None:
        raise RuntimeError(f"{name} is not installed; run scripts/build")
    return Path(spec.origin)


def build_dir() -> Path:
    """The CMake build directory of the installed build (variants and probes live there)."""
    explicit = os.environ.get("BREVANT_BUILD_DIR")
    if explicit:
        return Path(explicit)
    candidates = sorted((ROOT / "build").glob("cp312-*"))
    if not candidates:
        raise RuntimeError("no build directory under build/; run scripts/build")
    return candidates[0]


def variant_file(name: str, version: str = "3.11") -> Path:
    """A test build of module `name` that claims another compiled-for runtime version."""
    folder = build_dir() / "variants" / f"version-{version}"
    found = sorted(folder.glob(f"{name}.*"))
    if not found:
        raise RuntimeError(f"no {name} variant in {folder} (built with BREVANT_BUILD_TESTING)")
    return found[0]
