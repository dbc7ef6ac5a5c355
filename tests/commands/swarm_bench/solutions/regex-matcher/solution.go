package regexmatcher

func Match(pattern, text string) bool {
	if pattern == "" {
		return text == ""
	}
	first := text != "" && (pattern[0] == '.' || pattern[0] == text[0])
	if len(pattern) >= 2 && pattern[1] == '*' {
		return Match(pattern[2:], text) || (first && Match(pattern, text[1:]))
	}
	return first && Match(pattern[1:], text[1:])
}
