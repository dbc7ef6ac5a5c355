package regexmatcher

// Match reports whether pattern matches the whole of text. In the pattern '.' matches any one
// character and '*' zero or more of the element before it; every other character matches itself.
func Match(pattern, text string) bool {
	panic("not implemented")
}
