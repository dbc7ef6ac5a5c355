package skiplist

import "math/rand"

type KeyValue struct {
	Key   int
	Value string
}

type node struct {
	key   int
	value string
	next  []*node
}

type SkipList struct {
	head     *node
	maxLevel int
	p        float64
	rng      *rand.Rand
	n        int
}

func New(maxLevel int, p float64, seed int64) *SkipList {
	return &SkipList{head: &node{next: make([]*node, maxLevel)}, maxLevel: maxLevel, p: p,
		rng: rand.New(rand.NewSource(seed))}
}

func (s *SkipList) level() int {
	l := 1
	for l < s.maxLevel && s.rng.Float64() < s.p {
		l++
	}
	return l
}

func (s *SkipList) path(key int) []*node {
	update := make([]*node, s.maxLevel)
	x := s.head
	for i := s.maxLevel - 1; i >= 0; i-- {
		for x.next[i] != nil && x.next[i].key < key {
			x = x.next[i]
		}
		update[i] = x
	}
	return update
}

func (s *SkipList) Insert(key int, value string) bool {
	update := s.path(key)
	if c := update[0].next[0]; c != nil && c.key == key {
		c.value = value
		return false
	}
	n := &node{key: key, value: value, next: make([]*node, s.level())}
	for i := range n.next {
		n.next[i] = update[i].next[i]
		update[i].next[i] = n
	}
	s.n++
	return true
}

func (s *SkipList) Search(key int) (string, bool) {
	c := s.path(key)[0].next[0]
	if c != nil && c.key == key {
		return c.value, true
	}
	return "", false
}

func (s *SkipList) Delete(key int) bool {
	update := s.path(key)
	c := update[0].next[0]
	if c == nil || c.key != key {
		return false
	}
	for i := range c.next {
		update[i].next[i] = c.next[i]
	}
	s.n--
	return true
}

func (s *SkipList) Len() int { return s.n }

func (s *SkipList) Range(lo, hi int) []KeyValue {
	out := []KeyValue{}
	for c := s.path(lo)[0].next[0]; c != nil && c.key <= hi; c = c.next[0] {
		out = append(out, KeyValue{c.key, c.value})
	}
	return out
}
