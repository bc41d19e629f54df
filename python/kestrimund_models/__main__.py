"""python3 -m kestrimund_models DIRECTORY [--scorer NAME] [--seed N] [--tokenizer TOKENIZER_JSON]: export the
three graph scorers and, given a tokenizer definition, the sentence scorer."""

import argparse

from .models import export_all


def main() -> None:
    parser = argparse.ArgumentParser(prog="python3 -m kestrimund_models", description=__doc__)
    parser.add_argument("directory")
    parser.add_argument("--scorer", default="mlp")
    parser.add_argument("--seed", type=int, default=0)
    parser.add_argument("--tokenizer", default=None, help="tokenizer.json for the sentence scorer")
    args = parser.parse_args()
    for path in export_all(args.directory, scorer=args.scorer, seed=args.seed, tokenizer_json=args.tokenizer):
        print(path)


if __name__ == "__main__":
    main()
