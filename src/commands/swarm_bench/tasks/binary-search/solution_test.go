package binarysearch

import "testing"

var sorted = []int{1, 3, 5, 7, 9, 11}

func TestFound(t *testing.T) {
	for i, v := range sorted {
		if got := Search(sorted, v); got != i {
			t.Fatalf("Search(%d) = %d, want %d", v, got, i)
		}
	}
}

func TestNotFound(t *testing.T) {
	for _, v := range []int{0, 4, 12} {
		if got := Search(sorted, v); got != -1 {
			t.Fatalf("Search(%d) = %d, want -1", v, got)
		}
	}
}

func TestEmptyArray(t *testing.T) {
	if Search(nil, 1) != -1 {
		t.Fatal("found in an empty array")
	}
}

func TestSingleElement(t *testing.T) {
	if Search([]int{4}, 4) != 0 || Search([]int{4}, 5) != -1 {
		t.Fatal("single element search wrong")
	}
}

func TestLowerBound(t *testing.T) {
	cases := map[int]int{0: 0, 1: 0, 2: 1, 9: 4, 10: 5, 12: 6}
	for target, want := range cases {
		if got := LowerBound(sorted, target); got != want {
			t.Fatalf("LowerBound(%d) = %d, want %d", target, got, want)
		}
	}
}

func TestUpperBound(t *testing.T) {
	cases := map[int]int{0: 0, 1: 1, 2: 1, 9: 5, 11: 6, 12: 6}
	for target, want := range cases {
		if got := UpperBound(sorted, target); got != want {
			t.Fatalf("UpperBound(%d) = %d, want %d", target, got, want)
		}
	}
}

func TestBoundsEmpty(t *testing.T) {
	if LowerBound(nil, 3) != 0 || UpperBound([]int{}, 3) != 0 {
		t.Fatal("bounds on an empty array not 0")
	}
}

func TestDuplicates(t *testing.T) {
	arr := []int{1, 2, 2, 2, 3}
	if LowerBound(arr, 2) != 1 || UpperBound(arr, 2) != 4 {
		t.Fatal("bounds around duplicates wrong")
	}
	if i := Search(arr, 2); i < 1 || i > 3 {
		t.Fatalf("Search(2) = %d", i)
	}
}

func TestFirstAndLast(t *testing.T) {
	if Search(sorted, 1) != 0 || Search(sorted, 11) != len(sorted)-1 {
		t.Fatal("ends not found")
	}
}
