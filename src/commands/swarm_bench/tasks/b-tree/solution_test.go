package btree

import (
	"math"
	"reflect"
	"sort"
	"testing"
)

func expectKeys(t *testing.T, b *BTree, want []int) {
	t.Helper()
	got := b.InOrder()
	if len(want) == 0 && len(got) == 0 {
		return
	}
	if !reflect.DeepEqual(got, want) {
		t.Fatalf("InOrder = %v, want %v", got, want)
	}
	if b.Size() != len(want) {
		t.Fatalf("Size = %d, want %d", b.Size(), len(want))
	}
}

func rangeKeys(lo, hi int) []int {
	out := []int{}
	for i := lo; i < hi; i++ {
		out = append(out, i)
	}
	return out
}

func TestEmptyTree(t *testing.T) {
	b := New(2)
	if b.Size() != 0 || b.Height() != 0 || b.Search(1) || len(b.InOrder()) != 0 {
		t.Fatal("empty tree not empty")
	}
}

func TestSingleInsert(t *testing.T) {
	b := New(2)
	b.Insert(5)
	if !b.Search(5) || b.Size() != 1 || b.Height() != 1 {
		t.Fatal("single insert wrong")
	}
}

func TestDuplicateInsert(t *testing.T) {
	b := New(2)
	b.Insert(5)
	b.Insert(5)
	expectKeys(t, b, []int{5})
}

func TestSplitDegree2(t *testing.T) {
	b := New(2)
	for _, k := range []int{1, 2, 3, 4} {
		b.Insert(k)
	}
	expectKeys(t, b, []int{1, 2, 3, 4})
	if b.Height() != 2 {
		t.Fatalf("Height = %d after a root split", b.Height())
	}
}

func TestSplitDegree3(t *testing.T) {
	b := New(3)
	for k := 1; k <= 6; k++ {
		b.Insert(k)
	}
	expectKeys(t, b, rangeKeys(1, 7))
	if b.Height() != 2 {
		t.Fatalf("Height = %d", b.Height())
	}
}

func TestReverseInserts(t *testing.T) {
	b := New(2)
	for k := 50; k > 0; k-- {
		b.Insert(k)
	}
	expectKeys(t, b, rangeKeys(1, 51))
}

func TestSearch(t *testing.T) {
	b := New(3)
	for k := 0; k < 100; k += 2 {
		b.Insert(k)
	}
	for k := 0; k < 100; k++ {
		if b.Search(k) != (k%2 == 0) {
			t.Fatalf("Search(%d) wrong", k)
		}
	}
}

func TestDeleteFromLeaf(t *testing.T) {
	b := New(2)
	for _, k := range []int{10, 20, 30} {
		b.Insert(k)
	}
	b.Delete(30)
	expectKeys(t, b, []int{10, 20})
}

func TestDeleteAbsent(t *testing.T) {
	b := New(2)
	for _, k := range []int{1, 2, 3} {
		b.Insert(k)
	}
	b.Delete(99)
	expectKeys(t, b, []int{1, 2, 3})
}

func TestDeleteFromEmpty(t *testing.T) {
	b := New(2)
	b.Delete(1)
	if b.Size() != 0 || b.Height() != 0 {
		t.Fatal("delete from an empty tree changed it")
	}
}

func TestDeleteAll(t *testing.T) {
	b := New(2)
	for k := 0; k < 30; k++ {
		b.Insert(k)
	}
	for k := 0; k < 30; k++ {
		b.Delete(k)
	}
	if b.Size() != 0 || b.Height() != 0 || len(b.InOrder()) != 0 {
		t.Fatal("tree not empty after deleting every key")
	}
}

func TestDeleteCausingMerge(t *testing.T) {
	b := New(2)
	for _, k := range []int{1, 2, 3, 4, 5} {
		b.Insert(k)
	}
	b.Delete(1)
	b.Delete(2)
	expectKeys(t, b, []int{3, 4, 5})
}

func TestDeleteInternal(t *testing.T) {
	b := New(2)
	for k := 1; k <= 10; k++ {
		b.Insert(k)
	}
	b.Delete(4)
	b.Delete(6)
	expectKeys(t, b, []int{1, 2, 3, 5, 7, 8, 9, 10})
}

func TestDeleteReinsert(t *testing.T) {
	b := New(2)
	for k := 1; k <= 10; k++ {
		b.Insert(k)
	}
	b.Delete(5)
	b.Insert(5)
	expectKeys(t, b, rangeKeys(1, 11))
}

func TestSequentialDeleteForward(t *testing.T) {
	b := New(3)
	for k := 0; k < 100; k++ {
		b.Insert(k)
	}
	for k := 0; k < 100; k++ {
		b.Delete(k)
		if b.Search(k) || b.Size() != 99-k {
			t.Fatalf("after deleting %d: Size = %d", k, b.Size())
		}
	}
}

func TestSequentialDeleteBackward(t *testing.T) {
	b := New(2)
	for k := 0; k < 100; k++ {
		b.Insert(k)
	}
	for k := 99; k >= 50; k-- {
		b.Delete(k)
	}
	expectKeys(t, b, rangeKeys(0, 50))
}

func TestLargeMixed(t *testing.T) {
	b := New(3)
	ref := map[int]bool{}
	x := 12345
	for i := 0; i < 3000; i++ {
		x = (x*1103515245 + 12345) % 2147483648
		k := x % 500
		if i%3 == 0 {
			b.Delete(k)
			delete(ref, k)
		} else {
			b.Insert(k)
			ref[k] = true
		}
	}
	want := []int{}
	for k := range ref {
		want = append(want, k)
	}
	sort.Ints(want)
	expectKeys(t, b, want)
}

func TestAlternating(t *testing.T) {
	b := New(2)
	for k := 0; k < 50; k++ {
		b.Insert(k)
		b.Insert(k + 100)
		b.Delete(k)
	}
	expectKeys(t, b, rangeKeys(100, 150))
}

func TestHeightBounds(t *testing.T) {
	b := New(2)
	n := 1000
	for k := 0; k < n; k++ {
		b.Insert(k)
	}
	// A B-tree of n keys and minimum degree t is at most log_t((n+1)/2) + 1 levels high.
	max := int(math.Log(float64(n+1)/2)/math.Log(2)) + 1
	if h := b.Height(); h < 1 || h > max {
		t.Fatalf("Height = %d, bound %d", h, max)
	}
}

func TestNegativeKeys(t *testing.T) {
	b := New(2)
	for _, k := range []int{-5, 3, -1, 0, -10} {
		b.Insert(k)
	}
	expectKeys(t, b, []int{-10, -5, -1, 0, 3})
}

func TestRootShrink(t *testing.T) {
	b := New(2)
	for k := 1; k <= 4; k++ {
		b.Insert(k)
	}
	if b.Height() != 2 {
		t.Fatalf("Height = %d before deletes", b.Height())
	}
	b.Delete(1)
	b.Delete(2)
	b.Delete(3)
	if b.Height() != 1 {
		t.Fatalf("Height = %d after the root emptied", b.Height())
	}
	expectKeys(t, b, []int{4})
}
