package mvccstore

import (
	"fmt"
	"sync"
	"sync/atomic"
	"testing"
)

func commit(t *testing.T, tx *Tx) {
	t.Helper()
	if err := tx.Commit(); err != nil {
		t.Fatalf("Commit: %v", err)
	}
}

func seed(t *testing.T, s *Store, kv ...string) {
	t.Helper()
	tx := s.Begin()
	for i := 0; i+1 < len(kv); i += 2 {
		tx.Set(kv[i], kv[i+1])
	}
	commit(t, tx)
}

func expectGet(t *testing.T, tx *Tx, key, want string, ok bool) {
	t.Helper()
	v, found := tx.Get(key)
	if found != ok || v != want {
		t.Fatalf("Get(%q) = %q, %v; want %q, %v", key, v, found, want, ok)
	}
}

func TestSetGet(t *testing.T) {
	tx := New().Begin()
	tx.Set("a", "1")
	expectGet(t, tx, "a", "1", true)
}

func TestReadAfterCommit(t *testing.T) {
	s := New()
	seed(t, s, "a", "1")
	expectGet(t, s.Begin(), "a", "1", true)
}

func TestUncommittedInvisible(t *testing.T) {
	s := New()
	w := s.Begin()
	w.Set("a", "1")
	expectGet(t, s.Begin(), "a", "", false)
}

func TestLaterCommitInvisible(t *testing.T) {
	s := New()
	seed(t, s, "a", "old")
	r := s.Begin()
	seed(t, s, "a", "new")
	expectGet(t, r, "a", "old", true)
}

func TestWriteWriteConflict(t *testing.T) {
	s := New()
	a, b := s.Begin(), s.Begin()
	a.Set("k", "a")
	b.Set("k", "b")
	commit(t, a)
	if err := b.Commit(); err == nil {
		t.Fatal("conflicting commit succeeded")
	}
	expectGet(t, s.Begin(), "k", "a", true)
}

func TestNoConflictDifferentKeys(t *testing.T) {
	s := New()
	a, b := s.Begin(), s.Begin()
	a.Set("x", "1")
	b.Set("y", "2")
	commit(t, a)
	commit(t, b)
	r := s.Begin()
	expectGet(t, r, "x", "1", true)
	expectGet(t, r, "y", "2", true)
}

func TestRollback(t *testing.T) {
	s := New()
	tx := s.Begin()
	tx.Set("a", "1")
	tx.Rollback()
	expectGet(t, s.Begin(), "a", "", false)
}

func TestDelete(t *testing.T) {
	s := New()
	seed(t, s, "a", "1")
	tx := s.Begin()
	tx.Delete("a")
	commit(t, tx)
	expectGet(t, s.Begin(), "a", "", false)
}

func TestDeleteSnapshot(t *testing.T) {
	s := New()
	seed(t, s, "a", "1")
	r := s.Begin()
	d := s.Begin()
	d.Delete("a")
	commit(t, d)
	expectGet(t, r, "a", "1", true)
}

func TestDeleteConflict(t *testing.T) {
	s := New()
	seed(t, s, "a", "1")
	a, b := s.Begin(), s.Begin()
	a.Delete("a")
	b.Set("a", "2")
	commit(t, a)
	if b.Commit() == nil {
		t.Fatal("write after a committed delete succeeded")
	}
}

func TestSetAfterDelete(t *testing.T) {
	s := New()
	seed(t, s, "a", "1")
	tx := s.Begin()
	tx.Delete("a")
	expectGet(t, tx, "a", "", false)
	tx.Set("a", "2")
	commit(t, tx)
	expectGet(t, s.Begin(), "a", "2", true)
}

func TestReadOwnWrites(t *testing.T) {
	s := New()
	seed(t, s, "a", "committed")
	tx := s.Begin()
	tx.Set("a", "mine")
	expectGet(t, tx, "a", "mine", true)
	tx.Delete("a")
	expectGet(t, tx, "a", "", false)
}

func TestSequential(t *testing.T) {
	s := New()
	for i := 0; i < 10; i++ {
		tx := s.Begin()
		v, _ := tx.Get("n")
		tx.Set("n", v+"x")
		commit(t, tx)
	}
	expectGet(t, s.Begin(), "n", "xxxxxxxxxx", true)
}

func TestMissingKey(t *testing.T) { expectGet(t, New().Begin(), "none", "", false) }

func TestConcurrentReaders(t *testing.T) {
	s := New()
	seed(t, s, "a", "1")
	var wg sync.WaitGroup
	var bad int32
	for i := 0; i < 20; i++ {
		wg.Add(1)
		go func() {
			defer wg.Done()
			if v, ok := s.Begin().Get("a"); !ok || v != "1" {
				atomic.StoreInt32(&bad, 1)
			}
		}()
	}
	wg.Wait()
	if bad != 0 {
		t.Fatal("a reader saw the wrong value")
	}
}

func TestConcurrentWritersDifferentKeys(t *testing.T) {
	s := New()
	var wg sync.WaitGroup
	var failed int32
	for i := 0; i < 20; i++ {
		wg.Add(1)
		go func(i int) {
			defer wg.Done()
			tx := s.Begin()
			tx.Set(fmt.Sprint("k", i), "v")
			if tx.Commit() != nil {
				atomic.AddInt32(&failed, 1)
			}
		}(i)
	}
	wg.Wait()
	if failed != 0 {
		t.Fatalf("%d commits on distinct keys failed", failed)
	}
}

func TestConcurrentConflicting(t *testing.T) {
	s := New()
	txs := make([]*Tx, 10)
	for i := range txs {
		txs[i] = s.Begin()
		txs[i].Set("hot", fmt.Sprint(i))
	}
	var wg sync.WaitGroup
	var ok int32
	for _, tx := range txs {
		wg.Add(1)
		go func(tx *Tx) {
			defer wg.Done()
			if tx.Commit() == nil {
				atomic.AddInt32(&ok, 1)
			}
		}(tx)
	}
	wg.Wait()
	if ok != 1 {
		t.Fatalf("%d conflicting commits succeeded, want exactly 1", ok)
	}
}

func TestManyKeys(t *testing.T) {
	s := New()
	tx := s.Begin()
	for i := 0; i < 1000; i++ {
		tx.Set(fmt.Sprint(i), fmt.Sprint(i*i))
	}
	commit(t, tx)
	r := s.Begin()
	for i := 0; i < 1000; i += 97 {
		expectGet(t, r, fmt.Sprint(i), fmt.Sprint(i*i), true)
	}
}
