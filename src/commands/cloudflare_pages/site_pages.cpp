// The eight page texts of the built-in site templates. Their only variable parts are the
// "{{key}}" placeholders of the template's fields.
#include "commands/cloudflare_pages/site_templates.h"

namespace kestrune::commands::cloudflare_pages {
namespace {

constexpr std::string_view kPortfolioIndex = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="UTF-8"><meta name="viewport" content="width=device-width, initial-scale=1.0">
<title>{{site_title}}</title>
<link rel="stylesheet" href="styles.css">
</head>
<body>
<nav class="nav">
<div class="container nav-inner">
<a href="#" class="logo">{{site_title}}</a>
<div class="nav-links">
<a href="#about">About</a>
<a href="#projects">Projects</a>
<a href="#contact">Contact</a>
</div>
</div>
</nav>
<section class="hero">
<div class="container">
<h1>{{hero_title}}</h1>
<p class="hero-sub">{{hero_subtitle}}</p>
<a href="#projects" class="btn">View My Work</a>
</div>
</section>
<section id="about" class="section">
<div class="container">
<h2>About Me</h2>
<p>{{about_text}}</p>
</div>
</section>
<section id="projects" class="section section-alt">
<div class="container">
<h2>Projects</h2>
<div class="grid">
<div class="card">
<h3>Project One</h3>
<p>A brief description of the project and the technologies used.</p>
</div>
<div class="card">
<h3>Project Two</h3>
<p>Another project showcasing different skills and problem-solving.</p>
</div>
<div class="card">
<h3>Project Three</h3>
<p>A creative project that demonstrates design and development ability.</p>
</div>
</div>
</div>
</section>
<section id="contact" class="section">
<div class="container">
<h2>Get in Touch</h2>
<p>Interested in working together? Reach out at <a href="mailto:{{email}}">{{email}}</a></p>
</div>
</section>
<footer class="footer">
<p>&copy; 2026 {{site_title}}. All rights reserved.</p>
</footer>
</body></html>)page";

constexpr std::string_view kPortfolioStyles = R"page(*{margin:0;padding:0;box-sizing:border-box}
:root{--primary:{{primary_color}};--bg:#0a0a0a;--surface:#141414;--text:#e4e4e7;--muted:#71717a}
body{font-family:system-ui,-apple-system,sans-serif;background:var(--bg);color:var(--text);line-height:1.6}
.container{max-width:1100px;margin:0 auto;padding:0 1.5rem}
.nav{position:fixed;top:0;left:0;right:0;z-index:50;background:rgba(10,10,10,.9);backdrop-filter:blur(12px);border-bottom:1px solid #222;padding:.75rem 0}
.nav-inner{display:flex;justify-content:space-between;align-items:center}
.logo{font-weight:700;color:var(--primary);text-decoration:none}
.nav-links{display:flex;gap:1.5rem}
.nav-links a{color:var(--muted);font-size:.9rem;text-decoration:none}
.nav-links a:hover{color:var(--text)}
.hero{min-height:100vh;display:flex;align-items:center;text-align:center;padding-top:4rem}
.hero h1{font-size:clamp(2.5rem,6vw,4.5rem);font-weight:800;line-height:1.1;margin-bottom:1rem}
.hero-sub{font-size:1.25rem;color:var(--muted);margin-bottom:2rem}
.btn{display:inline-block;background:var(--primary);color:#000;font-weight:600;padding:.75rem 2rem;border-radius:8px;text-decoration:none;transition:transform .2s,box-shadow .2s}
.btn:hover{transform:translateY(-2px);box-shadow:0 8px 25px -5px var(--primary)}
.section{padding:5rem 0}
.section-alt{background:var(--surface)}
.section h2{font-size:2rem;text-align:center;margin-bottom:2rem}
.section p{text-align:center;color:var(--text)}
.grid{display:grid;grid-template-columns:repeat(auto-fit,minmax(280px,1fr));gap:1.5rem}
.card{background:var(--bg);border:1px solid #222;border-radius:12px;padding:1.5rem;transition:border-color .2s}
.card:hover{border-color:var(--primary)}
.card h3{margin-bottom:.5rem}
.card p{text-align:left;color:var(--muted)}
.footer{text-align:center;padding:2rem 0;border-top:1px solid #222;color:var(--muted);font-size:.85rem}
a{color:var(--primary)}
@media(max-width:640px){.nav-links{display:none}})page";

constexpr std::string_view kLandingIndex = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="UTF-8"><meta name="viewport" content="width=device-width, initial-scale=1.0">
<title>{{site_title}}</title>
<link rel="stylesheet" href="styles.css">
</head>
<body>
<nav class="nav">
<div class="container nav-inner">
<a href="#" class="logo">{{company_name}}</a>
<div class="nav-links">
<a href="#features">Features</a>
<a href="#pricing">Pricing</a>
<a href="#" class="btn btn-sm">{{cta_text}}</a>
</div>
</div>
</nav>
<section class="hero">
<div class="container">
<span class="badge">Now in beta</span>
<h1>{{hero_title}}</h1>
<p class="hero-sub">{{hero_subtitle}}</p>
<div class="hero-actions">
<a href="#" class="btn">{{cta_text}}</a>
<a href="#features" class="btn btn-outline">Learn More</a>
</div>
</div>
</section>
<section id="features" class="section">
<div class="container">
<h2>Everything you need</h2>
<p class="section-sub">Powerful features to help your team move faster.</p>
<div class="grid-3">
<div class="feature"><div class="icon">⚡</div><h3>Lightning Fast</h3><p>Built for speed. Every interaction feels instant.</p></div>
<div class="feature"><div class="icon">🔒</div><h3>Secure by Default</h3><p>Enterprise-grade security with zero configuration.</p></div>
<div class="feature"><div class="icon">🔄</div><h3>Seamless Sync</h3><p>Real-time collaboration across all your devices.</p></div>
<div class="feature"><div class="icon">📊</div><h3>Analytics</h3><p>Deep insights into your team's productivity.</p></div>
<div class="feature"><div class="icon">🔌</div><h3>Integrations</h3><p>Connect with the tools you already use.</p></div>
<div class="feature"><div class="icon">🎨</div><h3>Customizable</h3><p>Tailor everything to match your workflow.</p></div>
</div>
</div>
</section>
<section id="pricing" class="section section-alt">
<div class="container">
<h2>Simple, transparent pricing</h2>
<p class="section-sub">No hidden fees. Cancel anytime.</p>
<div class="pricing-grid">
<div class="price-card">
<h3>Starter</h3>
<p class="price">$9<span>/mo</span></p>
<ul><li>5 team members</li><li>10 GB storage</li><li>Basic analytics</li></ul>
<a href="#" class="btn btn-outline">Get Started</a>
</div>
<div class="price-card featured">
<span class="popular">Most Popular</span>
<h3>Pro</h3>
<p class="price">$29<span>/mo</span></p>
<ul><li>Unlimited members</li><li>100 GB storage</li><li>Advanced analytics</li><li>Priority support</li></ul>
<a href="#" class="btn">{{cta_text}}</a>
</div>
<div class="price-card">
<h3>Enterprise</h3>
<p class="price">Custom</p>
<ul><li>Everything in Pro</li><li>Unlimited storage</li><li>Dedicated support</li><li>Custom integrations</li></ul>
<a href="#" class="btn btn-outline">Contact Sales</a>
</div>
</div>
</div>
</section>
<footer class="footer">
<p>&copy; 2026 {{company_name}}. All rights reserved.</p>
</footer>
</body></html>)page";

constexpr std::string_view kLandingStyles = R"page(*{margin:0;padding:0;box-sizing:border-box}
:root{--primary:{{primary_color}};--bg:#09090b;--surface:#18181b;--text:#e4e4e7;--muted:#71717a;--border:#27272a}
body{font-family:system-ui,-apple-system,sans-serif;background:var(--bg);color:var(--text);line-height:1.6}
.container{max-width:1100px;margin:0 auto;padding:0 1.5rem}
.nav{position:fixed;top:0;left:0;right:0;z-index:50;background:rgba(9,9,11,.9);backdrop-filter:blur(12px);border-bottom:1px solid var(--border);padding:.75rem 0}
.nav-inner{display:flex;justify-content:space-between;align-items:center}
.logo{font-weight:800;color:var(--text);text-decoration:none}
.nav-links{display:flex;gap:1.5rem;align-items:center}
.nav-links a{color:var(--muted);font-size:.9rem;text-decoration:none}
.nav-links a:hover{color:var(--text)}
.hero{min-height:100vh;display:flex;align-items:center;text-align:center;padding-top:4rem}
.badge{display:inline-block;padding:.3rem .9rem;border-radius:99px;background:rgba(124,58,237,.15);border:1px solid rgba(124,58,237,.3);color:var(--primary);font-size:.8rem;margin-bottom:1.5rem}
.hero h1{font-size:clamp(2.5rem,6vw,4rem);font-weight:800;line-height:1.1;margin-bottom:1rem}
.hero-sub{font-size:1.2rem;color:var(--muted);margin-bottom:2rem}
.hero-actions{display:flex;gap:1rem;justify-content:center;flex-wrap:wrap}
.btn{display:inline-block;background:var(--primary);color:#fff;font-weight:600;padding:.7rem 1.75rem;border-radius:8px;font-size:.9rem;border:none;text-decoration:none;transition:transform .2s,box-shadow .2s}
.btn:hover{transform:translateY(-1px);box-shadow:0 8px 25px -5px var(--primary)}
.btn-sm{padding:.4rem 1rem;font-size:.85rem;color:#fff}
.btn-outline{background:transparent;border:1px solid var(--border);color:var(--text)}
.btn-outline:hover{box-shadow:none;border-color:var(--primary)}
.section{padding:5rem 0;text-align:center}
.section-alt{background:var(--surface)}
.section h2{font-size:2rem;margin-bottom:.5rem}
.section-sub{color:var(--muted);margin-bottom:3rem}
.grid-3{display:grid;grid-template-columns:repeat(auto-fit,minmax(280px,1fr));gap:1.5rem;text-align:left}
.feature{background:var(--surface);border:1px solid var(--border);border-radius:12px;padding:1.5rem;transition:border-color .2s}
.feature:hover{border-color:var(--primary)}
.feature .icon{font-size:1.5rem;margin-bottom:.75rem}
.feature h3{margin-bottom:.5rem}
.feature p{color:var(--muted);font-size:.9rem}
.pricing-grid{display:grid;grid-template-columns:repeat(auto-fit,minmax(260px,1fr));gap:1.5rem;max-width:900px;margin:0 auto}
.price-card{position:relative;background:var(--bg);border:1px solid var(--border);border-radius:16px;padding:2rem;text-align:left}
.price-card.featured{border-color:var(--primary);box-shadow:0 0 30px -10px var(--primary)}
.popular{position:absolute;top:-12px;right:1.5rem;background:var(--primary);color:#fff;font-size:.75rem;padding:.2rem .75rem;border-radius:99px}
.price{font-size:2.5rem;font-weight:800;margin:.5rem 0 1rem}
.price span{font-size:1rem;color:var(--muted);font-weight:400}
.price-card ul{list-style:none;margin-bottom:1.5rem}
.price-card li{padding:.35rem 0;color:var(--text)}
.price-card li::before{content:"✓ ";color:var(--primary)}
.price-card .btn{display:block;width:100%;text-align:center}
.footer{text-align:center;padding:2rem 0;border-top:1px solid var(--border);color:var(--muted);font-size:.85rem}
@media(max-width:640px){.nav-links{display:none}})page";

constexpr std::string_view kBlogIndex = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="UTF-8"><meta name="viewport" content="width=device-width, initial-scale=1.0">
<title>{{site_title}}</title>
<link rel="stylesheet" href="styles.css">
</head>
<body>
<header class="header">
<div class="container">
<h1 class="blog-title"><a href="#">{{site_title}}</a></h1>
<p class="tagline">{{site_tagline}}</p>
<p class="author">by {{author_name}}</p>
</div>
</header>
<main class="container posts">
<article class="post">
<time>March 8, 2026</time>
<h2><a href="#">Getting Started with Web Development</a></h2>
<p>A beginner's guide to building your first website. We'll cover HTML, CSS, and just enough JavaScript to get started.</p>
<a href="#" class="read-more">Read more →</a>
</article>
<article class="post">
<time>March 1, 2026</time>
<h2><a href="#">Design Systems That Scale</a></h2>
<p>How to build a component-based design system that grows with your product. Lessons from real projects.</p>
<a href="#" class="read-more">Read more →</a>
</article>
<article class="post">
<time>February 20, 2026</time>
<h2><a href="#">The Art of Simple Code</a></h2>
<p>Why less is more when it comes to writing maintainable software. Practical tips for keeping things clean.</p>
<a href="#" class="read-more">Read more →</a>
</article>
</main>
<footer class="footer">
<p>&copy; 2026 {{author_name}}. Built with ❤</p>
</footer>
</body></html>)page";

constexpr std::string_view kBlogStyles = R"page(*{margin:0;padding:0;box-sizing:border-box}
:root{--primary:{{primary_color}};--bg:#0a0a0a;--surface:#141414;--text:#d4d4d8;--heading:#fafafa;--muted:#71717a;--border:#27272a}
body{font-family:Georgia,'Times New Roman',serif;font-size:1.05rem;background:var(--bg);color:var(--text);line-height:1.8}
.container{max-width:720px;margin:0 auto;padding:0 1.5rem}
.header{padding:4rem 0 3rem;text-align:center;border-bottom:1px solid var(--border)}
.blog-title{font-size:2.5rem;margin-bottom:.5rem}
.blog-title a{color:var(--heading);text-decoration:none}
.tagline{font-style:italic;color:var(--muted)}
.author{font-family:system-ui,sans-serif;font-size:.9rem;color:var(--muted);margin-top:.5rem}
.posts{padding-top:2rem;padding-bottom:2rem}
.post{padding:2rem 0;border-bottom:1px solid var(--border)}
.post time{font-family:system-ui,sans-serif;color:var(--primary);font-size:.85rem;text-transform:uppercase;letter-spacing:.05em}
.post h2{font-size:1.5rem;margin:.5rem 0}
.post h2 a{color:var(--heading);text-decoration:none}
.post h2 a:hover{color:var(--primary)}
.post p{color:var(--muted);margin-bottom:.75rem}
.read-more{font-family:system-ui,sans-serif;color:var(--primary);font-size:.9rem;text-decoration:none}
.read-more:hover{text-decoration:underline}
.footer{font-family:system-ui,sans-serif;text-align:center;padding:2rem 0;color:var(--muted);font-size:.85rem})page";

constexpr std::string_view kRestaurantIndex = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="UTF-8"><meta name="viewport" content="width=device-width, initial-scale=1.0">
<title>{{site_title}}</title>
<link rel="stylesheet" href="styles.css">
</head>
<body>
<nav class="nav">
<div class="container nav-inner">
<a href="#" class="logo">{{site_title}}</a>
<div class="nav-links">
<a href="#menu">Menu</a>
<a href="#about">About</a>
<a href="#contact">Visit</a>
</div>
</div>
</nav>
<section class="hero">
<div class="container">
<p class="hero-pre">Welcome to</p>
<h1>{{site_title}}</h1>
<p class="hero-sub">{{hero_title}}</p>
<a href="#menu" class="btn">View Menu</a>
</div>
</section>
<section id="menu" class="section">
<div class="container">
<h2>Our Menu</h2>
<div class="menu-section">
<h3>Starters</h3>
<div class="menu-item"><div><span class="item-name">Truffle Bruschetta</span><p>Toasted sourdough, wild mushrooms, truffle oil</p></div><span class="price">$14</span></div>
<div class="menu-item"><div><span class="item-name">Burrata Salad</span><p>Heirloom tomatoes, basil, aged balsamic</p></div><span class="price">$16</span></div>
</div>
<div class="menu-section">
<h3>Mains</h3>
<div class="menu-item"><div><span class="item-name">Pan-Seared Salmon</span><p>Lemon dill butter, roasted vegetables, quinoa</p></div><span class="price">$32</span></div>
<div class="menu-item"><div><span class="item-name">Wagyu Burger</span><p>Aged cheddar, caramelized onions, brioche bun</p></div><span class="price">$28</span></div>
<div class="menu-item"><div><span class="item-name">Wild Mushroom Risotto</span><p>Arborio rice, porcini, parmesan, fresh herbs</p></div><span class="price">$24</span></div>
</div>
<div class="menu-section">
<h3>Desserts</h3>
<div class="menu-item"><div><span class="item-name">Crème Brûlée</span><p>Classic vanilla bean, torched sugar crust</p></div><span class="price">$12</span></div>
<div class="menu-item"><div><span class="item-name">Chocolate Lava Cake</span><p>Dark chocolate, vanilla gelato</p></div><span class="price">$14</span></div>
</div>
</div>
</section>
<section id="about" class="section section-alt">
<div class="container">
<h2>Our Story</h2>
<p class="about-text">At {{site_title}}, we believe in letting the finest ingredients speak for themselves. Every dish is crafted with care, using locally sourced produce and time-honoured techniques.</p>
</div>
</section>
<section id="contact" class="section">
<div class="container">
<h2>Visit Us</h2>
<div class="contact-grid">
<div><h3>Address</h3><p>{{address}}</p></div>
<div><h3>Hours</h3><p>Tue-Sun: 5pm – 10pm<br>Closed Monday</p></div>
<div><h3>Reservations</h3><p><a href="tel:{{phone}}">{{phone}}</a></p></div>
</div>
</div>
</section>
<footer class="footer">
<p>&copy; 2026 {{site_title}}. All rights reserved.</p>
</footer>
</body></html>)page";

constexpr std::string_view kRestaurantStyles = R"page(*{margin:0;padding:0;box-sizing:border-box}
:root{--primary:{{primary_color}};--bg:#0c0a09;--surface:#1c1917;--text:#d6d3d1;--heading:#fafaf9;--muted:#78716c;--border:#292524}
body{font-family:Georgia,'Times New Roman',serif;background:var(--bg);color:var(--text);line-height:1.7}
.container{max-width:900px;margin:0 auto;padding:0 1.5rem}
.nav{position:fixed;top:0;left:0;right:0;z-index:50;background:rgba(12,10,9,.9);backdrop-filter:blur(12px);border-bottom:1px solid var(--border);padding:.75rem 0}
.nav-inner{display:flex;justify-content:space-between;align-items:center}
.logo{font-size:1.2rem;color:var(--primary);font-weight:400;text-transform:uppercase;letter-spacing:.1em;text-decoration:none}
.nav-links{display:flex;gap:2rem}
.nav-links a{font-family:system-ui,sans-serif;color:var(--muted);text-transform:uppercase;font-size:.85rem;text-decoration:none}
.nav-links a:hover{color:var(--text)}
.hero{min-height:80vh;display:flex;align-items:center;text-align:center;padding-top:4rem}
.hero-pre{font-style:italic;color:var(--muted);margin-bottom:.5rem}
.hero h1{font-size:clamp(3rem,8vw,5rem);font-weight:400;color:var(--heading);line-height:1.1;margin-bottom:1rem}
.hero-sub{font-style:italic;color:var(--primary);font-size:1.2rem;margin-bottom:2rem}
.btn{display:inline-block;font-family:system-ui,sans-serif;background:transparent;border:1px solid var(--primary);color:var(--primary);text-transform:uppercase;font-size:.8rem;letter-spacing:.1em;padding:.75rem 2rem;text-decoration:none;transition:background .2s,color .2s}
.btn:hover{background:var(--primary);color:var(--bg)}
.section{padding:5rem 0;text-align:center}
.section-alt{background:var(--surface)}
.section h2{font-size:2rem;font-weight:400;color:var(--heading);margin-bottom:2.5rem}
.menu-section{text-align:left;margin-bottom:2.5rem}
.menu-section h3{font-family:system-ui,sans-serif;font-size:.9rem;text-transform:uppercase;letter-spacing:.15em;font-weight:600;color:var(--primary);border-bottom:1px solid var(--border);padding-bottom:.5rem;margin-bottom:1rem}
.menu-item{display:flex;justify-content:space-between;align-items:baseline;gap:1rem;padding:.75rem 0;border-bottom:1px solid rgba(41,37,36,.5)}
.item-name{color:var(--heading)}
.menu-item p{font-size:.85rem;font-style:italic;color:var(--muted)}
.price{font-family:system-ui,sans-serif;color:var(--primary);font-weight:600;white-space:nowrap}
.about-text{max-width:640px;margin:0 auto}
.contact-grid{display:grid;grid-template-columns:repeat(auto-fit,minmax(200px,1fr));gap:2rem}
.contact-grid h3{font-family:system-ui,sans-serif;color:var(--primary);text-transform:uppercase;font-size:.85rem;letter-spacing:.1em;margin-bottom:.5rem}
.contact-grid a{color:var(--text)}
.footer{font-family:system-ui,sans-serif;text-align:center;padding:2rem 0;border-top:1px solid var(--border);color:var(--muted);font-size:.8rem}
@media(max-width:640px){.nav-links{display:none}})page";

}  // namespace

std::string_view site_page_text(std::string_view template_id, std::string_view file_name) {
  struct Pages {
    std::string_view id;
    std::string_view index;
    std::string_view styles;
  };
  static constexpr Pages kPages[] = {
      {"portfolio-minimal", kPortfolioIndex, kPortfolioStyles},
      {"landing-saas", kLandingIndex, kLandingStyles},
      {"blog-simple", kBlogIndex, kBlogStyles},
      {"restaurant-menu", kRestaurantIndex, kRestaurantStyles},
  };
  for (const auto& pages : kPages) {
    if (pages.id != template_id) continue;
    if (file_name == "index.html") return pages.index;
    if (file_name == "styles.css") return pages.styles;
  }
  return {};
}

}  // namespace kestrune::commands::cloudflare_pages
