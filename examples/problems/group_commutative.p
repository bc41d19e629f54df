% Group theory: in a group where every element is its own inverse
% (x * x = e), the operation is commutative.
cnf(left_identity, axiom, mult(e, X) = X).
cnf(left_inverse, axiom, mult(inv(X), X) = e).
cnf(associativity, axiom, mult(mult(X, Y), Z) = mult(X, mult(Y, Z))).
cnf(square_is_identity, hypothesis, mult(X, X) = e).
cnf(prove_commutativity, negated_conjecture, mult(a, b) != mult(b, a)).
