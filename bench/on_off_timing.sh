# Sourced by the benchmarks that time obrelle-report with and without one of its checks.
# They set: runs (how many runs, the best kept), work (HOME for the runs lives under it) and
# report (the program).

# best OPTIONS...: the best of $runs runs of obrelle-report (whole process, --fail-on never)
# with these options: "seconds cpu-seconds peak-kilobytes".
best() {
  local line start best_s="" best_line=""
  for ((r = 0; r < runs; r++)); do
    # Wall time from the shell's clock: /usr/bin/time gives hundredths, too coarse for 0.05 s.
    start=$EPOCHREALTIME
    line=$(HOME="$work/home" /usr/bin/time -f '%U %S %M' "$report" --fail-on never "$@" 2>&1 >/dev/null | tail -1)
    line="$(awk "BEGIN{printf \"%.3f\", $EPOCHREALTIME - $start}") $line"
    if [ -z "$best_s" ] || awk "BEGIN{exit !(${line%% *} < $best_s)}"; then best_s=${line%% *}; best_line=$line; fi
  done
  awk '{printf "%s %.2f %d\n", $1, $2 + $3, $4}' <<<"$best_line"
}

# row WIDTH LABEL CHECK SECONDS CPU KILOBYTES [NOTE]: one line of the table.
row() {
  printf "%-${1}s %-5s %8s %8s %8.1f%s\n" "$2" "$3" "$4" "$5" "$(awk "BEGIN{print $6/1024}")" "${7:+   $7}"
}

# compare WIDTH LABEL OFF_OPTION PATH [OPTION...]: the rows of PATH without the check (with
# OFF_OPTION) and with it; leaves the peak with the check in on_kb.
compare() {
  local width=$1 label=$2 off=$3 path=$4 off_s off_cpu off_kb on_s on_cpu
  shift 4
  read -r off_s off_cpu off_kb < <(best "$@" "$off" "$path")
  read -r on_s on_cpu on_kb < <(best "$@" "$path")
  row "$width" "$label" off "$off_s" "$off_cpu" "$off_kb"
  row "$width" "$label" on "$on_s" "$on_cpu" "$on_kb" \
    "$(awk "BEGIN{printf \"on/off: %.2fx, +%.3f s\", $on_s/$off_s, $on_s - $off_s}")"
}
