#!/usr/bin/env python3
"""Writes 5,000 skill files under DATA (the XDG_DATA_HOME the program gets), one in fifty holding
the word "lighthouse". Prints the skills folder."""
import json
import os
import random
import sys

data = sys.argv[1]
folder = os.path.join(data, "com.trellion.kestrune", "skills")
os.makedirs(folder, exist_ok=True)
random.seed(7)
words = ["review", "deploy", "summarise", "translate", "refactor", "draft", "plan", "test", "explain", "audit"]
for n in range(5000):
    topic = "lighthouse" if n % 50 == 0 else random.choice(words)
    skill = {"id": f"skill-{n:05d}", "name": f"{topic.title()} helper {n}",
             "description": " ".join(random.choice(words) for _ in range(30)) + f" about {topic}",
             "tags": [random.choice(words), topic], "examplePrompt": f"Please {topic} this for me",
             "systemPromptSnippet": None, "profileIds": [], "createdAt": 1_700_000_000_000 + n,
             "updatedAt": 1_700_000_000_000 + n}
    with open(os.path.join(folder, f"skill-{n:05d}.json"), "w") as out:
        json.dump(skill, out, indent=2)
print(folder)
