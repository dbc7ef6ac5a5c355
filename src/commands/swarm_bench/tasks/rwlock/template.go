package rwlock

// RWLock admits many readers or one writer; a waiting writer goes before new readers.
type RWLock struct{}

// New returns an unlocked lock.
func New() *RWLock {
	panic("not implemented")
}

// RLock takes a read lock.
func (l *RWLock) RLock() {
	panic("not implemented")
}

// RUnlock releases a read lock.
func (l *RWLock) RUnlock() {
	panic("not implemented")
}

// Lock takes the write lock.
func (l *RWLock) Lock() {
	panic("not implemented")
}

// Unlock releases the write lock.
func (l *RWLock) Unlock() {
	panic("not implemented")
}
