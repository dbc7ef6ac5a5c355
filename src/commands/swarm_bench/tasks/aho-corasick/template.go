package ahocorasick

// Match is one occurrence of a pattern; Start is a byte index into the text.
type Match struct {
	Pattern string
	Start   int
}

// Automaton finds all occurrences of a set of patterns in one pass over a text, using a trie
// with failure links and dictionary suffix links.
type Automaton struct{}

// New builds the automaton; a pattern given twice yields a separate match for each copy.
func New(patterns []string) *Automaton {
	panic("not implemented")
}

// Search returns every match in text, ordered by Start, then shorter pattern first, then
// lexicographically.
func (a *Automaton) Search(text string) []Match {
	panic("not implemented")
}
