package stringcalc

import (
	"math"
	"testing"
)

func expect(t *testing.T, expr string, want float64) {
	t.Helper()
	got, err := Evaluate(expr)
	if err != nil {
		t.Fatalf("Evaluate(%q) error: %v", expr, err)
	}
	if math.Abs(got-want) > 1e-9 {
		t.Fatalf("Evaluate(%q) = %v, want %v", expr, got, want)
	}
}

func expectError(t *testing.T, expr string) {
	t.Helper()
	if _, err := Evaluate(expr); err == nil {
		t.Fatalf("Evaluate(%q) gave no error", expr)
	}
}

func TestAddition(t *testing.T)       { expect(t, "1+2", 3) }
func TestSubtraction(t *testing.T)    { expect(t, "10-4", 6) }
func TestMultiplication(t *testing.T) { expect(t, "6*7", 42) }
func TestDivision(t *testing.T)       { expect(t, "9/2", 4.5) }
func TestPrecedence(t *testing.T)     { expect(t, "2+3*4-6/2", 11) }
func TestParentheses(t *testing.T)    { expect(t, "(2+3)*4", 20) }
func TestNested(t *testing.T)         { expect(t, "((1+2)*(3+4))/7", 3) }
func TestWhitespace(t *testing.T)     { expect(t, "  1 +\t2 * 3 ", 7) }
func TestSingleNumber(t *testing.T)   { expect(t, "42", 42) }
func TestDecimals(t *testing.T)       { expect(t, "0.5+1.25", 1.75) }
func TestDivisionByZero(t *testing.T) { expectError(t, "1/(2-2)") }

func TestInvalid(t *testing.T) {
	for _, expr := range []string{"", "+", "1+", "*2", "1 2", "(1+2", "1+2)", "abc", "2*x"} {
		expectError(t, expr)
	}
}

func TestComplex(t *testing.T) {
	expect(t, "3 + 4 * 2 / (1 - 5) * 2", -1)
	expect(t, "100 / 10 / 2 - 2 - 1", 2)
}
