# Sourced by the scripts before they do anything: -h or --help among a
# script's arguments prints its opening comment, which is its usage, and
# ends it with nothing changed.
for kt9_arg in "$@"; do
  case $kt9_arg in
  -h | --help)
    awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
    exit 0
    ;;
  esac
done
unset kt9_arg
