package kvstore

import (
	"sync"
	"time"
)

type item struct {
	value   string
	expires time.Time
}

type Store struct {
	mu    sync.Mutex
	items map[string]item
}

func New() *Store { return &Store{items: map[string]item{}} }

func (it item) live(now time.Time) bool { return it.expires.IsZero() || now.Before(it.expires) }

func (s *Store) Get(key string) (string, bool) {
	s.mu.Lock()
	defer s.mu.Unlock()
	it, ok := s.items[key]
	if !ok || !it.live(time.Now()) {
		return "", false
	}
	return it.value, true
}

func (s *Store) Set(key string, value string) {
	s.mu.Lock()
	defer s.mu.Unlock()
	s.items[key] = item{value: value}
}

func (s *Store) SetWithTTL(key string, value string, ttl time.Duration) {
	s.mu.Lock()
	defer s.mu.Unlock()
	s.items[key] = item{value, time.Now().Add(ttl)}
}

func (s *Store) Delete(key string) bool {
	s.mu.Lock()
	defer s.mu.Unlock()
	it, ok := s.items[key]
	delete(s.items, key)
	return ok && it.live(time.Now())
}

func (s *Store) Keys() []string {
	s.mu.Lock()
	defer s.mu.Unlock()
	now := time.Now()
	out := []string{}
	for k, it := range s.items {
		if it.live(now) {
			out = append(out, k)
		}
	}
	return out
}

func (s *Store) Len() int { return len(s.Keys()) }
