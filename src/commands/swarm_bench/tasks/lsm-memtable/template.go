package memtable

// KeyValue is one live entry of a scan.
type KeyValue struct {
	Key   string
	Value string
}

// Memtable is the sorted in-memory table of an LSM tree, holding at most maxSize keys
// (tombstones included).
type Memtable struct{}

// New returns an empty table.
func New(maxSize int) *Memtable {
	panic("not implemented")
}

// Put stores value under key; false when the table is full and the key is new. Updates of a
// present key (or tombstone) always succeed.
func (m *Memtable) Put(key, value string) bool {
	panic("not implemented")
}

// Get returns the live value of key.
func (m *Memtable) Get(key string) (string, bool) {
	panic("not implemented")
}

// Delete leaves a tombstone that keeps its slot; false if the key is absent or already deleted.
func (m *Memtable) Delete(key string) bool {
	panic("not implemented")
}

// Scan returns the live entries with startKey <= key < endKey in ascending key order.
func (m *Memtable) Scan(startKey, endKey string) []KeyValue {
	panic("not implemented")
}

// Len returns the number of keys held, tombstones included.
func (m *Memtable) Len() int {
	panic("not implemented")
}

// IsFull reports whether Len has reached maxSize.
func (m *Memtable) IsFull() bool {
	panic("not implemented")
}
