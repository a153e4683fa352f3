# A plain sed converter for the common case, as the awk and Python peers:
# numbers behind the divisible letters divided by 1000 by moving the decimal
# mark (a comma), other letter-number pairs copied, tokens closed by a blank,
# CR LF line ends. Not exact for odd shapes (comments and whatever is not a
# letter and digits are kept, not dropped; -0 stays -0; no rounding,
# exponents or fractions in the input).
s/\r$//
s/([A-Za-z]-?[0-9]+) */\1 /g
s/([XYZIJKxyzijk]-?)([0-9]) /\1000\2 /g
s/([XYZIJKxyzijk]-?)([0-9]{2}) /\10\2 /g
s/([XYZIJKxyzijk]-?)([0-9]{3}) /\10\2 /g
s/([XYZIJKxyzijk]-?[0-9]+)([0-9]{3}) /\1,\2 /g
s/([XYZIJKxyzijk]-?)0+([0-9],)/\1\2/g
s/(,[0-9]*[1-9])0+ /\1 /g
s/,0+ / /g
s/$/\r/
