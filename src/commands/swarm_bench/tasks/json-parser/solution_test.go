package jsonparser

import (
	"reflect"
	"testing"
)

func expectValue(t *testing.T, in string, want interface{}) {
	t.Helper()
	got, err := Parse(in)
	if err != nil {
		t.Fatalf("Parse(%q) error: %v", in, err)
	}
	if !reflect.DeepEqual(got, want) {
		t.Fatalf("Parse(%q) = %#v, want %#v", in, got, want)
	}
}

func TestNull(t *testing.T) { expectValue(t, "null", nil) }

func TestBooleans(t *testing.T) {
	expectValue(t, "true", true)
	expectValue(t, "false", false)
}

func TestNumbers(t *testing.T) {
	cases := map[string]float64{"0": 0, "42": 42, "-7": -7, "3.5": 3.5, "1e3": 1000, "-2.5E-1": -0.25}
	for in, want := range cases {
		expectValue(t, in, want)
	}
}

func TestStrings(t *testing.T) {
	expectValue(t, `"hello"`, "hello")
	expectValue(t, `""`, "")
	expectValue(t, `"a\"b\\c\nd\u0041"`, "a\"b\\c\ndA")
}

func TestArray(t *testing.T) {
	expectValue(t, "[1, 2, 3]", []interface{}{1.0, 2.0, 3.0})
}

func TestEmptyArray(t *testing.T) { expectValue(t, "[]", []interface{}{}) }

func TestObject(t *testing.T) {
	expectValue(t, `{"a": 1, "b": "x"}`, map[string]interface{}{"a": 1.0, "b": "x"})
}

func TestEmptyObject(t *testing.T) { expectValue(t, "{}", map[string]interface{}{}) }

func TestNested(t *testing.T) {
	expectValue(t, `{"list": [1, {"deep": [true, null]}], "o": {}}`, map[string]interface{}{
		"list": []interface{}{1.0, map[string]interface{}{"deep": []interface{}{true, nil}}},
		"o":    map[string]interface{}{},
	})
}

func TestMixedArray(t *testing.T) {
	expectValue(t, `[1, "two", false, null, [], {}]`,
		[]interface{}{1.0, "two", false, nil, []interface{}{}, map[string]interface{}{}})
}

func TestInvalid(t *testing.T) {
	for _, in := range []string{"", "tru", "[1, 2", `{"a" 1}`, `{"a": 1,}`, "[1,]", `"open`, "01x", "{1: 2}", "[] []", "nul"} {
		if _, err := Parse(in); err == nil {
			t.Fatalf("Parse(%q) gave no error", in)
		}
	}
}

func TestWhitespace(t *testing.T) {
	expectValue(t, " \n\t{ \"a\" :\r\n [ 1 , 2 ] } \n", map[string]interface{}{"a": []interface{}{1.0, 2.0}})
}
