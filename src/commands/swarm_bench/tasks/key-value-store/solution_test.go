package kvstore

import (
	"sort"
	"testing"
	"time"
)

func TestSetGet(t *testing.T) {
	s := New()
	s.Set("a", "1")
	if v, ok := s.Get("a"); !ok || v != "1" {
		t.Fatalf("Get = %q, %v", v, ok)
	}
}

func TestMissingKey(t *testing.T) {
	if v, ok := New().Get("none"); ok || v != "" {
		t.Fatalf("Get = %q, %v", v, ok)
	}
}

func TestOverwrite(t *testing.T) {
	s := New()
	s.Set("a", "1")
	s.Set("a", "2")
	if v, _ := s.Get("a"); v != "2" || s.Len() != 1 {
		t.Fatalf("Get = %q, Len = %d", v, s.Len())
	}
}

func TestDeleteExisting(t *testing.T) {
	s := New()
	s.Set("a", "1")
	if !s.Delete("a") {
		t.Fatal("Delete = false")
	}
	if _, ok := s.Get("a"); ok {
		t.Fatal("deleted key still there")
	}
}

func TestDeleteMissing(t *testing.T) {
	if New().Delete("none") {
		t.Fatal("Delete of a missing key = true")
	}
}

func TestTTLExpiry(t *testing.T) {
	s := New()
	s.SetWithTTL("t", "v", 50*time.Millisecond)
	if _, ok := s.Get("t"); !ok {
		t.Fatal("key expired at once")
	}
	time.Sleep(100 * time.Millisecond)
	if v, ok := s.Get("t"); ok || v != "" {
		t.Fatal("key did not expire")
	}
}

func TestExpiredNotCounted(t *testing.T) {
	s := New()
	s.Set("keep", "1")
	s.SetWithTTL("gone", "2", 50*time.Millisecond)
	time.Sleep(100 * time.Millisecond)
	if s.Len() != 1 {
		t.Fatalf("Len = %d, want 1", s.Len())
	}
}

func TestKeys(t *testing.T) {
	s := New()
	for _, k := range []string{"b", "a", "c"} {
		s.Set(k, k)
	}
	keys := s.Keys()
	sort.Strings(keys)
	if len(keys) != 3 || keys[0] != "a" || keys[2] != "c" {
		t.Fatalf("Keys = %v", keys)
	}
}

func TestExpiredNotListed(t *testing.T) {
	s := New()
	s.Set("keep", "1")
	s.SetWithTTL("gone", "2", 50*time.Millisecond)
	time.Sleep(100 * time.Millisecond)
	if keys := s.Keys(); len(keys) != 1 || keys[0] != "keep" {
		t.Fatalf("Keys = %v", keys)
	}
}

func TestEmptyLen(t *testing.T) {
	if New().Len() != 0 {
		t.Fatal("new store not empty")
	}
}
