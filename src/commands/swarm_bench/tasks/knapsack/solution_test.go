package knapsack

import (
	"sort"
	"testing"
)

func checkItems(t *testing.T, capacity int, w, v []int, wantValue int) []int {
	t.Helper()
	value, items := KnapsackItems(capacity, w, v)
	if value != wantValue {
		t.Fatalf("value = %d, want %d", value, wantValue)
	}
	sumW, sumV := 0, 0
	for _, i := range items {
		sumW += w[i]
		sumV += v[i]
	}
	if sumW > capacity || sumV != value {
		t.Fatalf("items %v weigh %d and are worth %d", items, sumW, sumV)
	}
	return items
}

func TestBasic(t *testing.T) {
	if got := Knapsack(50, []int{10, 20, 30}, []int{60, 100, 120}); got != 220 {
		t.Fatalf("got %d, want 220", got)
	}
}

func TestZeroCapacity(t *testing.T) {
	if got := Knapsack(0, []int{1, 2}, []int{10, 20}); got != 0 {
		t.Fatalf("got %d", got)
	}
}

func TestSingleItem(t *testing.T) {
	if Knapsack(5, []int{5}, []int{9}) != 9 || Knapsack(4, []int{5}, []int{9}) != 0 {
		t.Fatal("single item wrong")
	}
}

func TestAllItemsFit(t *testing.T) {
	if got := Knapsack(100, []int{1, 2, 3}, []int{4, 5, 6}); got != 15 {
		t.Fatalf("got %d, want 15", got)
	}
}

func TestNoItemFits(t *testing.T) {
	if got := Knapsack(3, []int{4, 5}, []int{10, 20}); got != 0 {
		t.Fatalf("got %d", got)
	}
}

func TestOptimalChoice(t *testing.T) {
	// Greedy by value picks the 30-weight item; the two lighter ones are worth more together.
	if got := Knapsack(40, []int{30, 20, 20}, []int{100, 60, 60}); got != 120 {
		t.Fatalf("got %d, want 120", got)
	}
}

func TestItemsBasic(t *testing.T) {
	items := checkItems(t, 50, []int{10, 20, 30}, []int{60, 100, 120}, 220)
	if len(items) != 2 || items[0] != 1 || items[1] != 2 {
		t.Fatalf("items = %v, want [1 2]", items)
	}
}

func TestItemsEmpty(t *testing.T) {
	if items := checkItems(t, 1, []int{5}, []int{5}, 0); len(items) != 0 {
		t.Fatalf("items = %v", items)
	}
}

func TestItemsSorted(t *testing.T) {
	items := checkItems(t, 10, []int{5, 1, 4, 3}, []int{10, 3, 8, 1}, 21)
	if !sort.IntsAreSorted(items) {
		t.Fatalf("items %v not ascending", items)
	}
}

func TestNoItems(t *testing.T) {
	if Knapsack(10, nil, nil) != 0 {
		t.Fatal("value without items")
	}
	if v, items := KnapsackItems(10, nil, nil); v != 0 || len(items) != 0 {
		t.Fatal("items without items")
	}
}
