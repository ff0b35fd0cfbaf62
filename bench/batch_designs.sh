# Sourced by the batch benchmarks (bench/time_batches.sh, bench/time_ranks.sh): the one
# generator of their run definitions, so both time the same designs.

# designs.txt-style run definition: the 200 designs, `repeat` times over.
make_designs() {
  local name=$1 repeat=$2
  awk -v repeat="$repeat" 'BEGIN {
    OFS = "\t"
    split("3 4 6 8 11", soil, " "); split("1.09 0.34 0.15 0.1 0.03", kcz, " ")
    split("5 8 10 15", rd, " "); split("0 15 30 45 60", st, " "); split("0 2.5", ud, " ")
    split("rain_desmoines_2005 rain_desmoines_1990 rain_columbus_1993", rec, " ")
    n = 0; body = ""
    for (r = 0; r < repeat; r++)
      for (a = 1; a <= 5; a++) for (b = 1; b <= 4; b++) for (c = 1; c <= 5; c++) for (d = 1; d <= 2; d++) {
        body = body rec[n % 3 + 1] OFS 365 OFS 0.3 OFS 15 OFS 60 OFS st[c] OFS soil[a] OFS kcz[a] \
               OFS ud[d] OFS 75 OFS 50 OFS rd[b] "\n"
        n++
      }
    printf "%d\truns\t\t\t\t\t\t\t\t\t\n", n
    print "Rainfall", "rundays", "avet", "dmin", "Srz", "St", "Nsoil", "Kcz", "Urate", "CN", "EIA", "Rd"
    printf "%s", body
  }' > "$name.txt"
}
