#include "labels/ValidaEtiqueta.h"

// The statements of the box label checks. Standard SQL against the plant schema; every value
// is a parameter.

namespace validacao_sql {

// remaining = round(entry x factor - (own + group + composition), 2), where
//   entry        heads that entered the order: its deboning weighings (once per raw-material
//                row of the product's group that lists the weighed product, once when none
//                does) and, on a slaughter line, the carcasses of its programmed day
//   own          pieces in the order's boxes of this product
//   group        pieces in the order's boxes of the other products of the group, each
//                divided by its own item's factor, times this item's factor
//   composition  the largest piece count of one product of a group this product's
//                composition lists, plus the pieces of the products whose composition lists
//                this product's group
const char *const kSaldoPecasRastreadas = R"(/*PRG #8214*/
WITH item AS (
    SELECT i.id_tabela_pcp, i.fator_rastreabilidade_desossa AS fator, i.id_ordem_venda,
           p.sequencial_produto, p.id_grupo
      FROM karvo_pcp.item_tabela_pcp i
      JOIN karvo_ven.produto p ON p.sequencial_produto = i.sequencial_produto
     WHERE i.id_item_tabela_pcp = :ID_ITEM_TABELA_PCP
       AND p.codigo_produto = :CODIGO_PRODUTO
),
ordem AS (
    SELECT t.id_tabela_pcp, t.codigo_empresa, t.data_programacao, l.tipo_processo
      FROM karvo_pcp.tabela_pcp t
      JOIN item ON item.id_tabela_pcp = t.id_tabela_pcp
      LEFT JOIN karvo_pcp.linha_producao l ON l.id_linha_producao = t.id_linha_producao
),
lotes_da_ordem AS (
    SELECT le.sequencial_produto, le.quantidade, le.id_item_tabela_pcp, lp.id_grupo
      FROM karvo_pcp.lote_entrada le
      JOIN item ON le.id_tabela_pcp = item.id_tabela_pcp
      LEFT JOIN karvo_ven.produto lp ON lp.sequencial_produto = le.sequencial_produto
),
producao_propria AS (
    SELECT COALESCE(SUM(l.quantidade), 0) AS quantidade
      FROM lotes_da_ordem l
      JOIN item ON l.sequencial_produto = item.sequencial_produto
),
producao_grupo AS (
    SELECT ROUND(item.fator * COALESCE(SUM(CASE WHEN COALESCE(oi.fator_rastreabilidade_desossa, 1) = 0 THEN l.quantidade
                                                ELSE l.quantidade / COALESCE(oi.fator_rastreabilidade_desossa, 1) END), 0), 2) AS quantidade
      FROM item
      LEFT JOIN lotes_da_ordem l ON l.id_grupo = item.id_grupo AND l.sequencial_produto <> item.sequencial_produto
      LEFT JOIN karvo_pcp.item_tabela_pcp oi ON oi.id_item_tabela_pcp = l.id_item_tabela_pcp
     GROUP BY item.fator
),
grupos_da_composicao AS (
    SELECT fc.id_grupo
      FROM karvo_pcp.familia_composicao_produto fc
      JOIN item ON fc.sequencial_produto = item.sequencial_produto
),
produtos_que_compoem_o_grupo AS (
    SELECT fc.sequencial_produto
      FROM karvo_pcp.familia_composicao_produto fc
      JOIN item ON fc.id_grupo = item.id_grupo
),
producao_composicao AS (
    SELECT COALESCE((SELECT MAX(por_produto.quantidade)
                       FROM (SELECT SUM(l.quantidade) AS quantidade
                               FROM lotes_da_ordem l
                              WHERE l.id_grupo IN (SELECT id_grupo FROM grupos_da_composicao)
                              GROUP BY l.sequencial_produto) por_produto), 0)
         + COALESCE((SELECT SUM(l.quantidade)
                       FROM lotes_da_ordem l
                      WHERE l.sequencial_produto IN (SELECT sequencial_produto FROM produtos_que_compoem_o_grupo)), 0) AS quantidade
),
entrada_desossa AS (
    SELECT COUNT(*) AS cabecas
      FROM ordem
      JOIN karvo_pcp.ordem_producao op ON op.id_tabela_pcp = ordem.id_tabela_pcp
      JOIN karvo_pcp.linha_producao lop ON lop.id_linha_producao = op.id_linha_producao AND lop.tipo_processo = 'D'
      JOIN karvo_pcp.pesagem_desossa pd ON pd.id_ordem_producao = op.id_ordem_producao
      LEFT JOIN karvo_pcp.grupo_materia_prima gmp
             ON gmp.sequencial_produto = pd.sequencial_produto AND gmp.id_grupo = (SELECT id_grupo FROM item)
),
carcacas_do_dia AS (
    SELECT cp.id_carcaca_pesagem, r.resultado_classificacao
      FROM ordem
      JOIN karvo_pec.ordem_compra_gado oc
        ON oc.codigo_empresa = ordem.codigo_empresa AND CAST(oc.data_abate AS date) = CAST(ordem.data_programacao AS date)
      JOIN karvo_pec.lote_abate la ON la.id_ordem_compra_gado = oc.id_ordem_compra_gado
      JOIN karvo_pec.registro_abate r ON r.id_lote_abate = la.id_lote_abate
      JOIN karvo_pec.carcaca_pesagem cp ON cp.id_carcaca_pesagem = r.id_carcaca_pesagem
     WHERE ordem.tipo_processo = 'M'
),
entrada_abate_com_pedido AS (
    SELECT COUNT(*) AS cabecas
      FROM item
      JOIN karvo_ven.ordem_venda ov ON ov.id_ordem_venda = item.id_ordem_venda
      JOIN karvo_pec.destino_abate d ON d.id_destino_abate = ov.id_destino_abate
      JOIN carcacas_do_dia c
        ON (d.modelo_rastreabilidade = 'N' AND c.resultado_classificacao IN ('EX', 'NR'))
        OR (d.modelo_rastreabilidade IN ('S', 'B') AND c.resultado_classificacao = 'EX')
),
entrada_abate_sem_pedido AS (
    SELECT COUNT(*) AS cabecas
      FROM item
      JOIN carcacas_do_dia c ON item.id_ordem_venda IS NULL
      JOIN karvo_pec.destino_abate d ON d.mercado_interno = 1 AND d.tipo = 'D'
)
SELECT ROUND((ed.cabecas + cp.cabecas + sp.cabecas) * item.fator
             - (propria.quantidade + grupo.quantidade + composicao.quantidade), 2) AS quantidade_pc_restante
  FROM item, entrada_desossa ed, entrada_abate_com_pedido cp, entrada_abate_sem_pedido sp,
       producao_propria propria, producao_grupo grupo, producao_composicao composicao
)";

// received: the weight of the item's reception boxes; produced: the weight of the production
// boxes made from it, boxes given back not counted.
const char *const kRastreioOrigem = R"(/*PRG #8214*/
SELECT rp.id_recepcao_produto AS id_ordem_recebimento,
       rp.data_recebimento,
       ri.id_recepcao_item_rastreado AS id_rastreio_origem,
       COALESCE(SUM(CASE WHEN le.id_item_recepcao_produto IS NOT NULL THEN le.peso END), 0) AS peso_recepcionado,
       COALESCE(SUM(CASE WHEN le.id_item_recepcao_produto IS NULL AND le.id_tabela_pcp IS NOT NULL
                          AND le.id_item_lote_devolucao IS NULL THEN le.peso END), 0) AS peso_produzido,
       COALESCE(SUM(CASE WHEN le.id_item_recepcao_produto IS NOT NULL THEN le.peso END), 0)
     - COALESCE(SUM(CASE WHEN le.id_item_recepcao_produto IS NULL AND le.id_tabela_pcp IS NOT NULL
                          AND le.id_item_lote_devolucao IS NULL THEN le.peso END), 0) AS saldo_produzir,
       p.unidade_medida
  FROM karvo_mat.recepcao_item_rastreado ri
  JOIN karvo_mat.recepcao_produto rp ON rp.id_recepcao_produto = ri.id_recepcao_produto
  JOIN karvo_ven.produto p ON p.sequencial_produto = ri.sequencial_produto
  LEFT JOIN karvo_pcp.lote_entrada le ON le.id_rastreio_origem = ri.id_recepcao_item_rastreado
 WHERE ri.id_recepcao_item_rastreado = :ID_RASTREIO
   AND COALESCE(ri.ignorar_recepcao, 0) <> 1
 GROUP BY rp.id_recepcao_produto, rp.data_recebimento, ri.id_recepcao_item_rastreado, p.unidade_medida
)";

const char *const kSituacaoItem = R"(/*PRG #8214*/
SELECT i.situacao, i.quantidade_produzida
  FROM karvo_pcp.item_tabela_pcp i
  JOIN karvo_ven.produto p ON p.sequencial_produto = i.sequencial_produto
 WHERE i.id_item_tabela_pcp = :ID_ITEM_TABELA_PCP
   AND p.codigo_produto = :CODIGO_PRODUTO
)";

const char *const kQuantidadeOrdemGenerica = R"(/*PRG #8214*/
SELECT COUNT(le.id_lote_entrada) AS quantidade_caixas,
       COALESCE(SUM(le.peso), 0) AS peso_caixas,
       i.situacao,
       i.quantidade_produzir * (1 + COALESCE(i.tolerancia, 0) / 100) AS quantidade_maxima
  FROM karvo_pcp.item_tabela_pcp i
  JOIN karvo_ven.produto p ON p.sequencial_produto = i.sequencial_produto
  LEFT JOIN karvo_pcp.lote_entrada le
         ON le.id_tabela_pcp = i.id_tabela_pcp
        AND le.sequencial_produto = i.sequencial_produto
        AND le.id_item_tabela_pcp = i.id_item_tabela_pcp
 WHERE i.id_tabela_pcp = :ID_TABELA_PCP
   AND i.id_item_tabela_pcp = :ID_ITEM_TABELA_PCP
   AND p.codigo_produto = :CODIGO_PRODUTO
 GROUP BY i.situacao, i.quantidade_produzir, i.tolerancia
)";

const char *const kConcluiItem = R"(/*PRG #8214*/
UPDATE karvo_pcp.item_tabela_pcp
   SET situacao = 'C'
 WHERE id_item_tabela_pcp = :ID_ITEM_TABELA_PCP
   AND sequencial_produto = :SEQUENCIAL_PRODUTO
)";

const char *const kReabreItem = R"(/*PRG #8214*/
UPDATE karvo_pcp.item_tabela_pcp
   SET situacao = 'A'
 WHERE id_item_tabela_pcp = :ID_ITEM_TABELA_PCP
   AND sequencial_produto = :SEQUENCIAL_PRODUTO
   AND situacao = 'C'
)";

const char *const kDescricaoIdioma = R"(/*PRG #8214*/
SELECT descricao
  FROM karvo_ven.produto_pcp
 WHERE sequencial_produto = :SEQUENCIAL_PRODUTO
   AND id_idioma = :ID_IDIOMA
)";

// The stock settings of the company that owns the product's warehouse.
const char *const kDiasFuturosEstoque = R"(/*PRG #8214*/
SELECT COALESCE(pm.dias_futuros_estoque, 0) AS dias_futuros_estoque
  FROM karvo_ven.produto p
  JOIN karvo_mat.almoxarifado a ON a.codigo_almoxarifado = p.codigo_almoxarifado
  JOIN karvo_mat.parametro_materiais pm ON pm.codigo_empresa = a.codigo_empresa
 WHERE p.codigo_produto = :CODIGO_PRODUTO
)";

const char *const kSituacaoOrdem = R"(/*PRG #8214*/
SELECT substr(pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(:ID_TABELA_PCP), 1, 30) AS situacao FROM dual
)";

// A product made from a raw material: group, family, the family's raw material, the material
// and a product of that material.
const char *const kParametroRendimento = R"(/*PRG #8214*/
SELECT pm.sequencial_produto
  FROM karvo_ven.produto p
  JOIN karvo_ven.grupo g ON g.id_grupo = p.id_grupo
  JOIN karvo_ven.familia f ON f.id_grupo = g.id_grupo
  JOIN karvo_pcp.familia_materia_prima fmp ON fmp.id_familia = f.id_familia
  JOIN karvo_mat.material m ON m.id_material = fmp.id_material
  JOIN karvo_ven.produto pm ON pm.id_material = m.id_material
 WHERE p.codigo_produto = :CODIGO_PRODUTO
 FETCH FIRST 1 ROWS ONLY
)";

// Per deboning order of the production order: the weight of its pieces that the company
// returns for this product, less what was already returned.
const char *const kSaldoRetorno = R"(/*PRG #8214*/
WITH ordem AS (
    SELECT t.id_tabela_pcp, t.codigo_empresa
      FROM karvo_pcp.tabela_pcp t
     WHERE t.id_tabela_pcp = :ID_TABELA_PCP
),
pecas_retornaveis AS (
    SELECT op.id_ordem_producao, SUM(pd.peso) AS peso
      FROM ordem
      JOIN karvo_pcp.ordem_producao op ON op.id_tabela_pcp = ordem.id_tabela_pcp
      JOIN karvo_pcp.pesagem_desossa pd ON pd.id_ordem_producao = op.id_ordem_producao
     WHERE pd.tipo_peca IN (SELECT r.tipo_peca
                              FROM karvo_pcp.parametros_produto_retorno r
                             WHERE r.codigo_empresa = ordem.codigo_empresa
                               AND r.sequencial_produto = :SEQUENCIAL_PRODUTO)
     GROUP BY op.id_ordem_producao
),
ja_retornado AS (
    SELECT r.id_ordem_producao, SUM(r.peso_retorno) AS peso
      FROM karvo_pcp.entrada_desossa_retorno r
      JOIN pecas_retornaveis p ON p.id_ordem_producao = r.id_ordem_producao
     GROUP BY r.id_ordem_producao
)
SELECT p.id_ordem_producao, p.peso - COALESCE(j.peso, 0) AS saldo
  FROM pecas_retornaveis p
  LEFT JOIN ja_retornado j ON j.id_ordem_producao = p.id_ordem_producao
 ORDER BY saldo DESC
 FETCH FIRST 1 ROWS ONLY
)";

} // namespace validacao_sql
