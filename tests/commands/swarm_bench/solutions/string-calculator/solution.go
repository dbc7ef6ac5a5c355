package stringcalc

import (
	"errors"
	"strconv"
	"strings"
)

type parser struct {
	s string
	i int
}

func isNum(c byte) bool { return c == '.' || (c >= '0' && c <= '9') }

func Evaluate(expr string) (float64, error) {
	// Two numbers split only by white space would merge once it is dropped.
	fields := strings.Fields(expr)
	for i := 1; i < len(fields); i++ {
		if isNum(fields[i-1][len(fields[i-1])-1]) && isNum(fields[i][0]) {
			return 0, errors.New("two numbers side by side")
		}
	}
	p := &parser{s: strings.Map(func(r rune) rune {
		if r == ' ' || r == '\t' || r == '\n' {
			return -1
		}
		return r
	}, expr)}
	v, err := p.sum()
	if err != nil {
		return 0, err
	}
	if p.i != len(p.s) {
		return 0, errors.New("unexpected input")
	}
	return v, nil
}

func (p *parser) sum() (float64, error) {
	v, err := p.product()
	for err == nil && p.i < len(p.s) && (p.s[p.i] == '+' || p.s[p.i] == '-') {
		op := p.s[p.i]
		p.i++
		var r float64
		if r, err = p.product(); op == '+' {
			v += r
		} else {
			v -= r
		}
	}
	return v, err
}

func (p *parser) product() (float64, error) {
	v, err := p.factor()
	for err == nil && p.i < len(p.s) && (p.s[p.i] == '*' || p.s[p.i] == '/') {
		op := p.s[p.i]
		p.i++
		var r float64
		if r, err = p.factor(); err != nil {
			break
		}
		if op == '*' {
			v *= r
		} else if r == 0 {
			return 0, errors.New("division by zero")
		} else {
			v /= r
		}
	}
	return v, err
}

func (p *parser) factor() (float64, error) {
	if p.i < len(p.s) && p.s[p.i] == '(' {
		p.i++
		v, err := p.sum()
		if err != nil {
			return 0, err
		}
		if p.i >= len(p.s) || p.s[p.i] != ')' {
			return 0, errors.New("missing )")
		}
		p.i++
		return v, nil
	}
	start := p.i
	for p.i < len(p.s) && (p.s[p.i] == '.' || (p.s[p.i] >= '0' && p.s[p.i] <= '9')) {
		p.i++
	}
	if start == p.i {
		return 0, errors.New("expected a number")
	}
	return strconv.ParseFloat(p.s[start:p.i], 64)
}
