package memtable

import "sort"

type KeyValue struct {
	Key   string
	Value string
}

type slot struct {
	value   string
	deleted bool
}

type Memtable struct {
	max  int
	data map[string]*slot
}

func New(maxSize int) *Memtable { return &Memtable{max: maxSize, data: map[string]*slot{}} }

func (m *Memtable) Put(key, value string) bool {
	if s, ok := m.data[key]; ok {
		s.value, s.deleted = value, false
		return true
	}
	if len(m.data) >= m.max {
		return false
	}
	m.data[key] = &slot{value: value}
	return true
}

func (m *Memtable) Get(key string) (string, bool) {
	s, ok := m.data[key]
	if !ok || s.deleted {
		return "", false
	}
	return s.value, true
}

func (m *Memtable) Delete(key string) bool {
	s, ok := m.data[key]
	if !ok || s.deleted {
		return false
	}
	s.deleted, s.value = true, ""
	return true
}

func (m *Memtable) Scan(startKey, endKey string) []KeyValue {
	out := []KeyValue{}
	for k, s := range m.data {
		if !s.deleted && k >= startKey && k < endKey {
			out = append(out, KeyValue{k, s.value})
		}
	}
	sort.Slice(out, func(i, j int) bool { return out[i].Key < out[j].Key })
	return out
}

func (m *Memtable) Len() int     { return len(m.data) }
func (m *Memtable) IsFull() bool { return len(m.data) >= m.max }
