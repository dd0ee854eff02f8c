# Sourced by the big-file benches: the folders they run from and the editor they launch.
#   here: this folder; root: the project; build: the build folder given as $1 (default build/).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(realpath "${1:-$root/build}")
export VELLIX_BINARY="$build/vellix-editor"
