package lrucache

import "testing"

func expectGet(t *testing.T, c *LRUCache, key string, want int, ok bool) {
	t.Helper()
	got, found := c.Get(key)
	if found != ok || got != want {
		t.Fatalf("Get(%q) = %d, %v; want %d, %v", key, got, found, want, ok)
	}
}

func TestPutGet(t *testing.T) {
	c := NewLRUCache(2)
	c.Put("a", 1)
	c.Put("b", 2)
	expectGet(t, c, "a", 1, true)
	expectGet(t, c, "b", 2, true)
	if c.Len() != 2 {
		t.Fatalf("Len = %d, want 2", c.Len())
	}
}

func TestEvictionOrder(t *testing.T) {
	c := NewLRUCache(2)
	c.Put("a", 1)
	c.Put("b", 2)
	c.Put("c", 3)
	expectGet(t, c, "a", 0, false)
	expectGet(t, c, "b", 2, true)
	expectGet(t, c, "c", 3, true)
}

func TestGetRefreshesRecency(t *testing.T) {
	c := NewLRUCache(2)
	c.Put("a", 1)
	c.Put("b", 2)
	c.Get("a")
	c.Put("c", 3)
	expectGet(t, c, "b", 0, false)
	expectGet(t, c, "a", 1, true)
}

func TestPutRefreshesRecency(t *testing.T) {
	c := NewLRUCache(2)
	c.Put("a", 1)
	c.Put("b", 2)
	c.Put("a", 10)
	c.Put("c", 3)
	expectGet(t, c, "b", 0, false)
	expectGet(t, c, "a", 10, true)
}

func TestUpdateExisting(t *testing.T) {
	c := NewLRUCache(3)
	c.Put("k", 1)
	c.Put("k", 2)
	expectGet(t, c, "k", 2, true)
	if c.Len() != 1 {
		t.Fatalf("Len = %d, want 1", c.Len())
	}
}

func TestMissingKey(t *testing.T) {
	c := NewLRUCache(1)
	expectGet(t, c, "none", 0, false)
	if c.Len() != 0 {
		t.Fatalf("Len = %d, want 0", c.Len())
	}
}

func TestCapacityOne(t *testing.T) {
	c := NewLRUCache(1)
	c.Put("a", 1)
	c.Put("b", 2)
	expectGet(t, c, "a", 0, false)
	expectGet(t, c, "b", 2, true)
	if c.Len() != 1 {
		t.Fatalf("Len = %d, want 1", c.Len())
	}
}
