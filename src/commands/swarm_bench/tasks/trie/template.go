package trie

// Trie is a prefix tree of words.
type Trie struct {
	// TODO: implement internal fields
}

// New returns an empty trie.
func New() *Trie {
	panic("not implemented")
}

// Insert adds word to the trie.
func (t *Trie) Insert(word string) {
	panic("not implemented")
}

// Search reports whether word was inserted (exact match).
func (t *Trie) Search(word string) bool {
	panic("not implemented")
}

// StartsWith reports whether any inserted word begins with prefix.
func (t *Trie) StartsWith(prefix string) bool {
	panic("not implemented")
}

// Delete removes word and reports whether it was present; other words are kept.
func (t *Trie) Delete(word string) bool {
	panic("not implemented")
}
