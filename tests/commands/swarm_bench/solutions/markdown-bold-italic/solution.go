package markdown

import "strings"

func replacePairs(s, marker, open, close string) string {
	var b strings.Builder
	for {
		i := strings.Index(s, marker)
		if i < 0 {
			break
		}
		j := strings.Index(s[i+len(marker):], marker)
		if j < 0 {
			break
		}
		b.WriteString(s[:i])
		b.WriteString(open)
		b.WriteString(s[i+len(marker) : i+len(marker)+j])
		b.WriteString(close)
		s = s[i+2*len(marker)+j:]
	}
	b.WriteString(s)
	return b.String()
}

func ToHTML(input string) string {
	return replacePairs(replacePairs(input, "**", "<strong>", "</strong>"), "*", "<em>", "</em>")
}
