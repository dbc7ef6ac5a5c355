package urlparser

// URL holds the parts of a parsed URL; Port is empty when the URL gives none.
type URL struct {
	Scheme   string
	Host     string
	Port     string
	Path     string
	Query    map[string]string
	Fragment string
}

// Parse splits rawURL ("scheme://host[:port][/path][?query][#fragment]") into its parts. Query
// parameters are key=value pairs joined by '&'. The empty string and a URL without a scheme or
// host give an error.
func Parse(rawURL string) (*URL, error) {
	panic("not implemented")
}
