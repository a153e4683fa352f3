# A plain awk converter for the common case: numbers behind the divisible
# letters divided by 1000 with a decimal comma, other letter-number pairs
# copied, tokens closed by a blank, CR LF line ends.
BEGIN { div = "XYZIJK" }
{
  sub(/\r$/, "")
  s = $0
  out = ""
  while (match(s, /[A-Za-z]-?[0-9]+/)) {
    tok = substr(s, RSTART, RLENGTH)
    letter = substr(tok, 1, 1)
    if (index(div, toupper(letter))) {
      v = sprintf("%.15g", substr(tok, 2) / 1000)
      gsub(/\./, ",", v)
      out = out letter v " "
    } else {
      out = out tok " "
    }
    s = substr(s, RSTART + RLENGTH)
  }
  printf "%s\r\n", out
}
