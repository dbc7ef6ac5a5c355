package urlparser

import (
	"errors"
	"strings"
)

type URL struct {
	Scheme   string
	Host     string
	Port     string
	Path     string
	Query    map[string]string
	Fragment string
}

func Parse(rawURL string) (*URL, error) {
	u := &URL{Query: map[string]string{}}
	scheme, rest, ok := strings.Cut(rawURL, "://")
	if !ok || scheme == "" {
		return nil, errors.New("missing scheme")
	}
	u.Scheme = scheme
	if i := strings.IndexByte(rest, '#'); i >= 0 {
		u.Fragment = rest[i+1:]
		rest = rest[:i]
	}
	if i := strings.IndexByte(rest, '?'); i >= 0 {
		for _, pair := range strings.Split(rest[i+1:], "&") {
			if pair == "" {
				continue
			}
			k, v, _ := strings.Cut(pair, "=")
			u.Query[k] = v
		}
		rest = rest[:i]
	}
	if i := strings.IndexByte(rest, '/'); i >= 0 {
		u.Path = rest[i:]
		rest = rest[:i]
	}
	u.Host, u.Port, _ = strings.Cut(rest, ":")
	if u.Host == "" {
		return nil, errors.New("missing host")
	}
	return u, nil
}
