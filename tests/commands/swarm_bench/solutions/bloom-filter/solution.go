package bloomfilter

import (
	"hash/fnv"
	"math"
)

type BloomFilter struct {
	bits  []bool
	k     int
	count int
}

func New(expectedItems int, falsePositiveRate float64) *BloomFilter {
	n := math.Max(float64(expectedItems), 1)
	m := math.Ceil(-n * math.Log(falsePositiveRate) / (math.Ln2 * math.Ln2))
	k := int(math.Max(1, math.Round(m/n*math.Ln2)))
	return &BloomFilter{bits: make([]bool, int(m)+1), k: k}
}

func (b *BloomFilter) hashes(item string) (uint64, uint64) {
	h := fnv.New64a()
	h.Write([]byte(item))
	a := h.Sum64()
	h.Write([]byte{0x5b})
	return a, h.Sum64() | 1
}

func (b *BloomFilter) Add(item string) {
	h1, h2 := b.hashes(item)
	for i := 0; i < b.k; i++ {
		b.bits[(h1+uint64(i)*h2)%uint64(len(b.bits))] = true
	}
	b.count++
}

func (b *BloomFilter) Contains(item string) bool {
	h1, h2 := b.hashes(item)
	for i := 0; i < b.k; i++ {
		if !b.bits[(h1+uint64(i)*h2)%uint64(len(b.bits))] {
			return false
		}
	}
	return true
}

func (b *BloomFilter) Count() int { return b.count }
