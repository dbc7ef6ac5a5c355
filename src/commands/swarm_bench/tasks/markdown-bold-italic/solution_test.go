package markdown

import "testing"

func expect(t *testing.T, in, want string) {
	t.Helper()
	if got := ToHTML(in); got != want {
		t.Fatalf("ToHTML(%q) = %q, want %q", in, got, want)
	}
}

func TestBold(t *testing.T)   { expect(t, "**bold**", "<strong>bold</strong>") }
func TestItalic(t *testing.T) { expect(t, "*it*", "<em>it</em>") }
func TestBoth(t *testing.T)   { expect(t, "**b** and *i*", "<strong>b</strong> and <em>i</em>") }

func TestSeveralBold(t *testing.T) {
	expect(t, "**a** **b**", "<strong>a</strong> <strong>b</strong>")
}

func TestSeveralItalic(t *testing.T) { expect(t, "*a* *b*", "<em>a</em> <em>b</em>") }
func TestNoMarkers(t *testing.T)     { expect(t, "plain text", "plain text") }
func TestEmpty(t *testing.T)         { expect(t, "", "") }

func TestSurroundingText(t *testing.T) {
	expect(t, "before **mid** after", "before <strong>mid</strong> after")
}

func TestAdjacentMarkers(t *testing.T) {
	expect(t, "**bold***italic*", "<strong>bold</strong><em>italic</em>")
}

func TestInsideSentence(t *testing.T) {
	expect(t, "This is *really* **very** good.", "This is <em>really</em> <strong>very</strong> good.")
}

func TestOnlyBold(t *testing.T) { expect(t, "**x****y**", "<strong>x</strong><strong>y</strong>") }

func TestMixedSpans(t *testing.T) {
	expect(t, "*a* **b** *c*", "<em>a</em> <strong>b</strong> <em>c</em>")
}
