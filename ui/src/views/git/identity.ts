const SET_IDENTITY =
  'set them in a terminal with git config --global user.name "Your Name" and git config --global user.email "you@example.com"';

// The one line shown beside Commit when git has no author yet: git's own text runs to a dozen
// lines of advice for another setting.
export const NO_IDENTITY = `Git has no name and e-mail for your commits yet: ${SET_IDENTITY}, then commit again.`;

// The same for someone whose folder an agent run made a repository: they have not committed yet.
export const FIRST_COMMIT_NO_IDENTITY =
  `Git has no name and e-mail for your commits yet, so this folder's first commit was not made: ${SET_IDENTITY} ` +
  'before your first commit.';

export function commitFailureText(text: string): string {
  return /Author identity unknown|Please tell me who you are|unable to auto-detect email address|no email was given/.test(text)
    ? NO_IDENTITY
    : text;
}
