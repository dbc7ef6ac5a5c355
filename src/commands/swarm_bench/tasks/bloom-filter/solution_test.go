package bloomfilter

import (
	"fmt"
	"testing"
)

func TestAddContains(t *testing.T) {
	b := New(100, 0.01)
	b.Add("apple")
	if !b.Contains("apple") {
		t.Fatal("added item missing")
	}
}

func TestNoFalseNegatives(t *testing.T) {
	b := New(500, 0.01)
	for i := 0; i < 500; i++ {
		b.Add(fmt.Sprintf("item-%d", i))
	}
	for i := 0; i < 500; i++ {
		if !b.Contains(fmt.Sprintf("item-%d", i)) {
			t.Fatalf("item-%d missing", i)
		}
	}
}

func TestEmptyFilter(t *testing.T) {
	b := New(100, 0.01)
	for i := 0; i < 100; i++ {
		if b.Contains(fmt.Sprintf("x%d", i)) {
			t.Fatal("empty filter contains an item")
		}
	}
}

func TestCount(t *testing.T) {
	b := New(10, 0.1)
	b.Add("a")
	b.Add("b")
	if b.Count() != 2 {
		t.Fatalf("Count = %d", b.Count())
	}
}

func TestFalsePositiveRate(t *testing.T) {
	b := New(1000, 0.05)
	for i := 0; i < 1000; i++ {
		b.Add(fmt.Sprintf("member-%d", i))
	}
	fp := 0
	for i := 0; i < 10000; i++ {
		if b.Contains(fmt.Sprintf("probe-%d", i)) {
			fp++
		}
	}
	if rate := float64(fp) / 10000; rate >= 0.15 {
		t.Fatalf("false positive rate %.3f, configured 0.05", rate)
	}
}

func TestManyItems(t *testing.T) {
	b := New(10000, 0.01)
	for i := 0; i < 10000; i++ {
		b.Add(fmt.Sprint(i))
	}
	if b.Count() != 10000 || !b.Contains("9999") || !b.Contains("0") {
		t.Fatal("many items lost")
	}
}

func TestEmptyString(t *testing.T) {
	b := New(10, 0.01)
	b.Add("")
	if !b.Contains("") {
		t.Fatal("empty string missing")
	}
}
