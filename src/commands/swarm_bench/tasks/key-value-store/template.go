package kvstore

import "time"

// Store is an in-memory key-value store whose entries may expire.
type Store struct{}

// New returns an empty store.
func New() *Store {
	panic("not implemented")
}

// Get returns the value of key; the empty text and false when the key is absent or expired.
func (s *Store) Get(key string) (string, bool) {
	panic("not implemented")
}

// Set stores value under key without expiry.
func (s *Store) Set(key string, value string) {
	panic("not implemented")
}

// Delete removes key and reports whether it was present.
func (s *Store) Delete(key string) bool {
	panic("not implemented")
}

// SetWithTTL stores value under key until ttl has passed.
func (s *Store) SetWithTTL(key string, value string, ttl time.Duration) {
	panic("not implemented")
}

// Len returns the number of unexpired keys.
func (s *Store) Len() int {
	panic("not implemented")
}

// Keys returns the unexpired keys in any order.
func (s *Store) Keys() []string {
	panic("not implemented")
}
