package skiplist

// KeyValue is one entry of a range query.
type KeyValue struct {
	Key   int
	Value string
}

// SkipList is an ordered map from int keys to string values.
type SkipList struct{}

// New returns an empty list of at most maxLevel levels, promoting a node one level with
// probability p; levels come from a random source seeded with seed, so they are deterministic.
func New(maxLevel int, p float64, seed int64) *SkipList {
	panic("not implemented")
}

// Insert stores value under key; true if the key is new, false if it updated an existing one.
func (s *SkipList) Insert(key int, value string) bool {
	panic("not implemented")
}

// Search returns the value of key.
func (s *SkipList) Search(key int) (string, bool) {
	panic("not implemented")
}

// Delete removes key and reports whether it was present.
func (s *SkipList) Delete(key int) bool {
	panic("not implemented")
}

// Len returns the number of keys.
func (s *SkipList) Len() int {
	panic("not implemented")
}

// Range returns the entries with lo <= key <= hi in ascending order.
func (s *SkipList) Range(lo, hi int) []KeyValue {
	panic("not implemented")
}
