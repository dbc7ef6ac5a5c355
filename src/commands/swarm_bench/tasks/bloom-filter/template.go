package bloomfilter

// BloomFilter is a probabilistic set: Contains may report false positives, never false
// negatives.
type BloomFilter struct{}

// New sizes the filter (bit count and hash count) for expectedItems members at the given false
// positive rate.
func New(expectedItems int, falsePositiveRate float64) *BloomFilter {
	panic("not implemented")
}

// Add inserts item.
func (b *BloomFilter) Add(item string) {
	panic("not implemented")
}

// Contains reports whether item may have been added.
func (b *BloomFilter) Contains(item string) bool {
	panic("not implemented")
}

// Count returns the number of Add calls.
func (b *BloomFilter) Count() int {
	panic("not implemented")
}
