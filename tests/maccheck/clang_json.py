"""clang's -ast-dump=json with -ast-dump-filter: one JSON tree after another, for each match."""
import json


def trees(text):
    """Each tree of a dump, in order."""
    decoder, position = json.JSONDecoder(), 0
    while True:
        while position < len(text) and text[position].isspace():
            position += 1
        if position == len(text):
            return
        tree, position = decoder.raw_decode(text, position)
        yield tree
