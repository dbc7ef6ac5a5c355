package jsonparser

// Parse reads one JSON value: an object becomes map[string]interface{}, an array
// []interface{}, a string string, a number float64, a boolean bool and null nil. Invalid JSON
// gives an error.
func Parse(input string) (interface{}, error) {
	panic("not implemented")
}
