package lrucache

// LRUCache is a fixed-capacity cache that evicts the least recently used key.
type LRUCache struct {
	// TODO: implement internal fields
}

// NewLRUCache returns an empty cache holding at most capacity keys (capacity > 0).
func NewLRUCache(capacity int) *LRUCache {
	panic("not implemented")
}

// Get returns the value of key and marks it as most recently used; 0 and false when absent.
func (c *LRUCache) Get(key string) (int, bool) {
	panic("not implemented")
}

// Put stores value under key, marking it most recently used; when the cache is full and the key
// is new, the least recently used key is evicted first.
func (c *LRUCache) Put(key string, value int) {
	panic("not implemented")
}

// Len returns the number of keys held.
func (c *LRUCache) Len() int {
	panic("not implemented")
}
