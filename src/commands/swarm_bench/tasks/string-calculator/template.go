package stringcalc

// Evaluate computes an arithmetic expression of numbers (with optional decimals), +, -, *, / and
// parentheses with the usual precedence; white space is ignored. Invalid input and division by
// zero give an error.
func Evaluate(expr string) (float64, error) {
	panic("not implemented")
}
