package consistenthash

import (
	"hash/crc32"
	"sort"
	"strconv"
)

type Ring struct {
	replicas int
	hashes   []uint32
	owner    map[uint32]string
	nodes    map[string]bool
}

func New(replicas int) *Ring {
	return &Ring{replicas: replicas, owner: map[uint32]string{}, nodes: map[string]bool{}}
}

func (r *Ring) rebuild() {
	r.hashes = r.hashes[:0]
	r.owner = map[uint32]string{}
	for n := range r.nodes {
		for i := 0; i < r.replicas; i++ {
			h := crc32.ChecksumIEEE([]byte(strconv.Itoa(i) + "#" + n))
			r.hashes = append(r.hashes, h)
			r.owner[h] = n
		}
	}
	sort.Slice(r.hashes, func(i, j int) bool { return r.hashes[i] < r.hashes[j] })
}

func (r *Ring) AddNode(node string) {
	if !r.nodes[node] {
		r.nodes[node] = true
		r.rebuild()
	}
}

func (r *Ring) RemoveNode(node string) {
	if r.nodes[node] {
		delete(r.nodes, node)
		r.rebuild()
	}
}

func (r *Ring) GetNode(key string) string {
	if len(r.hashes) == 0 {
		return ""
	}
	h := crc32.ChecksumIEEE([]byte(key))
	i := sort.Search(len(r.hashes), func(i int) bool { return r.hashes[i] >= h })
	return r.owner[r.hashes[i%len(r.hashes)]]
}

func (r *Ring) Nodes() []string {
	out := []string{}
	for n := range r.nodes {
		out = append(out, n)
	}
	sort.Strings(out)
	return out
}
