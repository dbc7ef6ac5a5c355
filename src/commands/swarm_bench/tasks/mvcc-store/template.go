package mvccstore

// Store is a multi-version key-value store with snapshot isolation, safe for concurrent use.
type Store struct{}

// Tx is one transaction of a Store.
type Tx struct{}

// New returns an empty store.
func New() *Store {
	panic("not implemented")
}

// Begin starts a transaction that sees everything committed before the call.
func (s *Store) Begin() *Tx {
	panic("not implemented")
}

// Get returns the value of key in the transaction's snapshot, with its own uncommitted writes
// visible.
func (t *Tx) Get(key string) (string, bool) {
	panic("not implemented")
}

// Set writes value under key within the transaction.
func (t *Tx) Set(key, value string) {
	panic("not implemented")
}

// Delete removes key within the transaction.
func (t *Tx) Delete(key string) {
	panic("not implemented")
}

// Commit makes the transaction's writes visible; it fails on a write-write conflict, when
// another transaction changed one of the same keys and committed after this one began.
func (t *Tx) Commit() error {
	panic("not implemented")
}

// Rollback drops the transaction's writes.
func (t *Tx) Rollback() {
	panic("not implemented")
}
