package markdown

// ToHTML turns **bold** spans into <strong>bold</strong> and *italic* spans into <em>italic</em>;
// bold markers are handled before italic ones. Text without markers is returned unchanged.
func ToHTML(input string) string {
	panic("not implemented")
}
