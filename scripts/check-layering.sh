#!/usr/bin/env bash
# Fails when a file includes a header of a folder its layer may not know. The layers:
#   config <- protocol <- chat;  protocol <- sharing <- transfers;  config <- player
#   app core (the object graph and its cross-feature rules) -> every core folder, no widgets
#   ui -> every core folder and the app core;  the program's run (main, clientrun, ...) -> all
# Usage: check-layering.sh [source-dir]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# folder (or file pattern) -> the top-level folders its includes may name
declare -A allowed=(
  [config]="config"
  [protocol]="config protocol"
  [chat]="config protocol chat"
  [sharing]="config protocol sharing"
  [transfers]="config protocol sharing transfers"
  [player]="config player"
  [app-core]="config protocol chat sharing transfers player app"
  [ui]="config protocol chat sharing transfers player app ui"
)
# The app files that make up the widget-free object graph; the others run the program.
app_core='^app/(clientcore|mainviewstate|settingscontroller|settingsvalues)\.(h|cpp)$'

failures=0
check() { # file layer
  local file=$1 layer=$2 include top
  while IFS= read -r include; do
    top=${include%%/*}
    [[ $include == */* ]] || continue          # a header beside the file
    [[ $top =~ ^(config|protocol|chat|sharing|transfers|player|app|ui)$ ]] || continue
    if [[ " ${allowed[$layer]} " != *" $top "* ]]; then
      echo "layering: $file includes \"$include\" ($layer may not use $top/)"
      failures=$((failures + 1))
    elif [[ $layer == ui && $include =~ ^app/ && ! "$include" =~ $app_core ]]; then
      echo "layering: $file includes \"$include\" (ui/ may use only the app core)"
      failures=$((failures + 1))
    elif [[ $layer == app-core && $include =~ ^app/ && ! "$include" =~ $app_core ]]; then
      echo "layering: $file includes \"$include\" (the app core may not use the program's run)"
      failures=$((failures + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
}

for folder in config protocol chat sharing transfers player ui; do
  while IFS= read -r file; do check "$file" "$folder"; done \
    < <(find "$folder" -name '*.h' -o -name '*.cpp' 2>/dev/null)
done
while IFS= read -r file; do
  [[ $file =~ $app_core ]] && check "$file" app-core
done < <(find app -name '*.h' -o -name '*.cpp')

if ((failures)); then
  echo "$failures include(s) break the layering"
  exit 1
fi
echo "layering: every include points down"
