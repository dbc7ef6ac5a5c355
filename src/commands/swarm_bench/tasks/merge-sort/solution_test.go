package mergesort

import (
	"reflect"
	"sort"
	"testing"
)

func expectSorted(t *testing.T, in, want []int) {
	t.Helper()
	if got := Sort(in); !reflect.DeepEqual(got, want) {
		t.Fatalf("Sort(%v) = %v, want %v", in, got, want)
	}
}

func TestSorted(t *testing.T)        { expectSorted(t, []int{1, 2, 3, 4}, []int{1, 2, 3, 4}) }
func TestReverseSorted(t *testing.T) { expectSorted(t, []int{5, 4, 3, 2, 1}, []int{1, 2, 3, 4, 5}) }

func TestEmpty(t *testing.T) {
	if got := Sort([]int{}); len(got) != 0 {
		t.Fatalf("Sort(empty) = %v", got)
	}
}

func TestSingle(t *testing.T)     { expectSorted(t, []int{42}, []int{42}) }
func TestDuplicates(t *testing.T) { expectSorted(t, []int{3, 1, 3, 2, 1}, []int{1, 1, 2, 3, 3}) }
func TestNegative(t *testing.T)   { expectSorted(t, []int{0, -3, 5, -1}, []int{-3, -1, 0, 5}) }

func TestInputUnchanged(t *testing.T) {
	in := []int{3, 1, 2}
	Sort(in)
	if !reflect.DeepEqual(in, []int{3, 1, 2}) {
		t.Fatalf("input changed to %v", in)
	}
}

func TestSortInPlace(t *testing.T) {
	a := []int{9, 7, 8, 1}
	SortInPlace(a)
	if !reflect.DeepEqual(a, []int{1, 7, 8, 9}) {
		t.Fatalf("SortInPlace gave %v", a)
	}
}

func TestSortInPlaceEmpty(t *testing.T) {
	a := []int{}
	SortInPlace(a)
	if len(a) != 0 {
		t.Fatal("empty slice grew")
	}
}

func TestSortInPlaceSingle(t *testing.T) {
	a := []int{5}
	SortInPlace(a)
	if a[0] != 5 {
		t.Fatal("single element changed")
	}
}

func TestLargeArray(t *testing.T) {
	in := make([]int, 10000)
	for i := range in {
		in[i] = (i * 104729) % 10007
	}
	want := append([]int(nil), in...)
	sort.Ints(want)
	if got := Sort(in); !reflect.DeepEqual(got, want) {
		t.Fatal("large array not sorted")
	}
}
