// A stand-in for the GitHub CLI on PATH, for the sync suites. It keeps its pull
// requests in a small file and answers the two calls the app makes the way the real
// CLI does: `pr list --head B --state open --json number --jq .[0].number` prints the
// number of the first open pull request from B (or nothing), and
// `pr create --base main --head B --title T --body X` refuses a branch that is not on
// "origin", otherwise records a pull request and prints its web address and a line
// break. `--version` works. Creating takes a moment, as a call to GitHub does.
import { chmodSync, existsSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export interface FakePullRequest {
  number: number;
  head: string;
  base: string;
  title: string;
  body: string;
}

export interface FakeGh {
  /** The program's path (in the sandbox's bin folder, first on PATH). */
  path: string;
  pullRequests(): FakePullRequest[];
  /** Takes the program off PATH (as on a machine without the CLI) or puts it back. */
  setInstalled(installed: boolean): void;
}

export function installFakeGh(binDir: string, stateDir: string, createDelaySeconds = 1): FakeGh {
  const path = join(binDir, "gh");
  const away = join(stateDir, "gh.uninstalled");
  const prs = join(stateDir, "gh-prs.tsv");
  writeFileSync(prs, "");
  const script = `#!/bin/sh
# number<TAB>state<TAB>head<TAB>base<TAB>title<TAB>body, one pull request a line
db='${prs}'
case "$1" in
  --version) printf 'gh version 2.62.0 (2024-11-14)\\nhttps://github.com/cli/cli/releases/tag/v2.62.0\\n'; exit 0 ;;
esac
if [ "$1" = pr ] && [ "$2" = list ]; then
  head=''
  shift 2
  while [ $# -gt 0 ]; do case "$1" in --head) head="$2"; shift 2 ;; *) shift ;; esac; done
  awk -F '\\t' -v h="$head" '$2 == "OPEN" && $3 == h { print $1; exit }' "$db"
  exit 0
fi
if [ "$1" = pr ] && [ "$2" = create ]; then
  shift 2
  base=''; head=''; title=''; body=''
  while [ $# -gt 0 ]; do
    case "$1" in
      --base) base="$2"; shift 2 ;; --head) head="$2"; shift 2 ;;
      --title) title="$2"; shift 2 ;; --body) body="$2"; shift 2 ;;
      *) echo "unknown flag: $1" >&2; exit 1 ;;
    esac
  done
  sleep ${createDelaySeconds}
  if ! git ls-remote --exit-code origin "refs/heads/$head" >/dev/null 2>&1; then
    echo "pull request create failed: GraphQL: Head sha can't be blank, No commits between $base and $head (createPullRequest)" >&2
    exit 1
  fi
  if awk -F '\\t' -v h="$head" '$2 == "OPEN" && $3 == h { found = 1 } END { exit !found }' "$db"; then
    echo "a pull request for branch \\"$head\\" into branch \\"$base\\" already exists" >&2
    exit 1
  fi
  n=$(( $(wc -l < "$db") + 1 ))
  printf '%s\\tOPEN\\t%s\\t%s\\t%s\\t%s\\n' "$n" "$head" "$base" "$title" "$body" >> "$db"
  printf 'https://github.com/acme/vault/pull/%s\\n' "$n"
  exit 0
fi
echo "unknown command \\"$*\\" for \\"gh\\"" >&2
exit 1
`;
  writeFileSync(path, script);
  chmodSync(path, 0o755);
  return {
    path,
    pullRequests() {
      return readFileSync(prs, "utf8")
        .split("\n")
        .filter(Boolean)
        .map((line) => {
          const [number, , head, base, title, body] = line.split("\t");
          return { number: Number(number), head, base, title, body };
        });
    },
    setInstalled(installed) {
      if (installed && existsSync(away)) renameSync(away, path);
      if (!installed && existsSync(path)) renameSync(path, away);
    },
  };
}
