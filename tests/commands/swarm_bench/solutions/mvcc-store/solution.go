package mvccstore

import (
	"errors"
	"sync"
)

type version struct {
	commit  uint64
	value   string
	deleted bool
}

type Store struct {
	mu       sync.Mutex
	clock    uint64
	versions map[string][]version
}

type write struct {
	value   string
	deleted bool
}

type Tx struct {
	s      *Store
	start  uint64
	writes map[string]write
	done   bool
}

func New() *Store { return &Store{versions: map[string][]version{}} }

func (s *Store) Begin() *Tx {
	s.mu.Lock()
	defer s.mu.Unlock()
	return &Tx{s: s, start: s.clock, writes: map[string]write{}}
}

func (t *Tx) Get(key string) (string, bool) {
	if w, ok := t.writes[key]; ok {
		return w.value, !w.deleted
	}
	t.s.mu.Lock()
	defer t.s.mu.Unlock()
	vs := t.s.versions[key]
	for i := len(vs) - 1; i >= 0; i-- {
		if vs[i].commit <= t.start {
			if vs[i].deleted {
				return "", false
			}
			return vs[i].value, true
		}
	}
	return "", false
}

func (t *Tx) Set(key, value string) { t.writes[key] = write{value: value} }
func (t *Tx) Delete(key string)     { t.writes[key] = write{deleted: true} }

func (t *Tx) Commit() error {
	if t.done {
		return errors.New("transaction finished")
	}
	t.done = true
	t.s.mu.Lock()
	defer t.s.mu.Unlock()
	for k := range t.writes {
		if vs := t.s.versions[k]; len(vs) > 0 && vs[len(vs)-1].commit > t.start {
			return errors.New("write-write conflict on " + k)
		}
	}
	t.s.clock++
	for k, w := range t.writes {
		t.s.versions[k] = append(t.s.versions[k], version{t.s.clock, w.value, w.deleted})
	}
	return nil
}

func (t *Tx) Rollback() {
	t.done = true
	t.writes = map[string]write{}
}
